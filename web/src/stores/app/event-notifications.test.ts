// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../../test/fake-core";
import type { EngineEvent } from "../../commands/events";
import { notificationFor, type NotificationSettings } from "./event-rules";

const ON: NotificationSettings = { notificationsEnabled: true, notifyOnUnhealthy: true, notifyOnContainerExit: true };
const ev = (Action: string, attrs: Record<string, string> = {}, ID = "0123456789abcdef", Type = "container"): EngineEvent => ({
  Type,
  Action,
  Actor: { ID, Attributes: attrs },
});

describe("which container events notify", () => {
  it.each<[string, EngineEvent, NotificationSettings, { kind: string; title: string; values: Record<string, string> } | null]>([
    ["unhealthy", ev("health_status: unhealthy", { name: "web" }), ON, { kind: "unhealthy", title: "Container Unhealthy", values: { name: "web" } }],
    ["unhealthy in capitals", ev("Health_Status: Unhealthy", { name: "web" }), ON, { kind: "unhealthy", title: "Container Unhealthy", values: { name: "web" } }],
    ["healthy", ev("health_status: healthy", { name: "web" }), ON, null],
    ["exit 0", ev("die", { name: "web", exitCode: "0" }), ON, null],
    ["exit 1", ev("die", { name: "web", exitCode: "1" }), ON, { kind: "die", title: "Container Stopped", values: { name: "web", code: "1" } }],
    ["exit 137", ev("die", { name: "web", exitCode: "137" }), ON, { kind: "oom-kill", title: "Container Stopped", values: { name: "web", code: "137" } }],
    ["no exit code", ev("die", { name: "web" }), ON, { kind: "die", title: "Container Stopped", values: { name: "web", code: "?" } }],
    ["oom", ev("oom", {}), ON, { kind: "oom-kill", title: "Container OOM Killed", values: { name: "0123456789ab" } }],
    ["no name, no id", { Type: "container", Action: "oom", Actor: {} }, ON, { kind: "oom-kill", title: "Container OOM Killed", values: { name: "unknown" } }],
    ["not a container", ev("die", { exitCode: "1" }, "x", "network"), ON, null],
    ["all off", ev("die", { exitCode: "1" }), { ...ON, notificationsEnabled: false }, null],
    ["exits off", ev("oom"), { ...ON, notifyOnContainerExit: false }, null],
    ["health off", ev("health_status: unhealthy"), { ...ON, notifyOnUnhealthy: false }, null],
  ])("%s", (_name, event, settings, expected) => {
    const n = notificationFor(event, settings);
    expect(n && { kind: n.kind, title: n.title, values: n.values }).toEqual(expected);
  });
});

describe("notifier", () => {
  let core: FakeCore;
  let clock = 0;
  let granted = true;
  let answer = "granted";

  async function notifier() {
    vi.resetModules();
    core = installFakeCore({
      "plugin:notification|is_permission_granted": () => granted,
      "plugin:notification|request_permission": () => answer,
      "plugin:notification|notify": () => null,
    });
    (await import("../../i18n")).initI18n();
    const { createEventNotifier } = await import("./event-notifier");
    return createEventNotifier(() => clock);
  }
  const shown = () => core.argsOf("plugin:notification|notify").map((a) => a.options);
  const note = (event: EngineEvent) => notificationFor(event, ON)!;

  beforeEach(() => {
    clock = 1_000_000;
    granted = true;
    answer = "granted";
  });

  it("one notification per container and kind within 30 s; other containers count apart", async () => {
    const n = await notifier();
    await n.notify(note(ev("die", { name: "web", exitCode: "1" }, "a")));
    clock += 10_000;
    await n.notify(note(ev("die", { name: "web", exitCode: "1" }, "a")));
    await n.notify(note(ev("die", { name: "db", exitCode: "2" }, "b")));
    clock += 21_000;
    await n.notify(note(ev("die", { name: "web", exitCode: "1" }, "a")));
    expect(shown()).toEqual([
      { title: "Container Stopped", body: "web exited with code 1" },
      { title: "Container Stopped", body: "db exited with code 2" },
      { title: "Container Stopped", body: "web exited with code 1" },
    ]);
  });

  it("an out-of-memory kill reported as oom, then die 137, notifies once", async () => {
    const n = await notifier();
    await n.notify(note(ev("oom", { name: "hog" }, "h")));
    await n.notify(note(ev("die", { name: "hog", exitCode: "137" }, "h")));
    expect(shown()).toEqual([{ title: "Container OOM Killed", body: "hog was killed due to out of memory" }]);
  });

  it("texts follow the active language", async () => {
    const n = await notifier();
    const { i18n } = await import("../../bridge");
    await i18n.changeLanguage("es");
    await n.notify(note(ev("health_status: unhealthy", { name: "web" }, "a")));
    expect(shown()[0].title).toBe(i18n.t("settings.notification.unhealthyTitle"));
    expect(shown()[0].body).toContain("web");
  });

  it("without permission the user is asked once, and nothing is shown when refused", async () => {
    granted = false;
    answer = "denied";
    const n = await notifier();
    await n.notify(note(ev("die", { exitCode: "1" }, "a")));
    await n.notify(note(ev("die", { exitCode: "1" }, "b")));
    expect(core.commands().filter((c) => c === "plugin:notification|request_permission")).toHaveLength(1);
    expect(shown()).toEqual([]);
  });

  it("the user's yes shows the notification", async () => {
    granted = false;
    const n = await notifier();
    await n.notify(note(ev("oom", {}, "a")));
    expect(shown()).toHaveLength(1);
  });
});
