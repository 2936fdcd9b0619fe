// @vitest-environment jsdom
import { beforeEach, expect, it } from "vitest";
import { emit, listen } from "./event";
import { installFakePageInterface } from "../test/fake-page-interface";

let shell: ReturnType<typeof installFakePageInterface>;
beforeEach(() => {
  shell = installFakePageInterface({
    "plugin:event|listen": () => 17,
    "plugin:event|unlisten": () => null,
    "plugin:event|emit": () => null,
  });
});

it("listen registers the handler with the shell, and unlisten removes both ends", async () => {
  const seen: unknown[] = [];
  const unlisten = await listen<string>("tray:navigate", (e) => seen.push(e.payload));
  const handler = (shell.calls[0].args as { handler: number }).handler;
  expect(shell.calls[0]).toMatchObject({ cmd: "plugin:event|listen", args: { event: "tray:navigate" } });

  shell.deliver(handler, { event: "tray:navigate", id: 17, payload: "/settings" });
  expect(seen).toEqual(["/settings"]);

  await unlisten();
  expect(shell.calls[1]).toMatchObject({
    cmd: "plugin:event|unlisten",
    args: { event: "tray:navigate", eventId: 17 },
  });
  expect(shell.isRegistered(handler)).toBe(false);
});

it("a refused listen leaves no registration behind", async () => {
  shell = installFakePageInterface({});
  await expect(listen("log://log", () => {})).rejects.toBe("command plugin:event|listen not found");
  expect(shell.unregistered).toHaveLength(1);
  expect(shell.isRegistered(shell.unregistered[0])).toBe(false);
});

it("emit sends the event and its payload", async () => {
  await emit("spotlight:navigate", { route: "/image" });
  expect(shell.calls[0]).toMatchObject({
    cmd: "plugin:event|emit",
    args: { event: "spotlight:navigate", payload: { route: "/image" } },
  });
});
