// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../../../test/fake-core";
import type { WatchMessage } from "../../../commands/k8s/watch";

let core: FakeCore;
let feed: typeof import("./list-feed");
let cacheModule: typeof import("./object-cache");
let kinds: typeof import("./kinds");

beforeEach(async () => {
  vi.resetModules();
  vi.spyOn(console, "error").mockImplementation(() => {});
  core = installFakeCore({ k8s_watch_objects: () => null, k8s_stop_watch_objects: () => null });
  feed = await import("./list-feed");
  cacheModule = await import("./object-cache");
  kinds = await import("./kinds");
});
afterEach(() => vi.useRealTimers());

const pod = (name: string, rv: string) => ({ metadata: { name, namespace: "dev", uid: name, resourceVersion: rv } });
const podKind = () => kinds.K8S_KINDS.find((k) => k.kind === "Pod")!;
const nodeKind = () => kinds.K8S_KINDS.find((k) => k.kind === "Node")!;

/** Sends on the n-th watch's channel as the core does, in index order. */
function channelOf(n = 0) {
  const arg = core.argsOf("k8s_watch_objects")[n].channel as string;
  const id = Number(arg.replace("__CHANNEL__:", ""));
  let index = 0;
  return (...messages: WatchMessage[]) => messages.forEach((message) => core.deliver(id, { index: index++, message }));
}

describe("the live list feed", () => {
  it("fills the cache from the list and the events, and one watch serves every page of the list", async () => {
    const cache = new cacheModule.ObjectCache();
    const key = { cluster: "c1", kind: "Pod", namespace: "dev" };
    const leaveA = feed.joinListFeed(key, podKind(), cache);
    const leaveB = feed.joinListFeed(key, podKind(), cache);
    await Promise.resolve();
    expect(core.argsOf("k8s_watch_objects")).toHaveLength(1);
    expect(core.argsOf("k8s_watch_objects")[0].target).toEqual({
      group: "",
      version: "v1",
      plural: "pods",
      namespaced: true,
      namespace: "dev",
      resourceVersion: null,
      view: null,
    });
    const send = channelOf();
    const names = () => cache.view(key).map((o) => o.metadata.name);
    // The first list shows page by page, with no version to resume from until its last page.
    send({ type: "listed", data: { items: [pod("a", "1")], resourceVersion: "2", relisted: false, first: true, last: false } });
    expect(names()).toEqual(["a"]);
    expect(cache.resourceVersion(key)).toBeUndefined();
    send(
      { type: "listed", data: { items: [pod("b", "2")], resourceVersion: "2", relisted: false, first: false, last: true } },
      {
        type: "events",
        data: [
          { type: "ADDED", object: pod("c", "3") },
          { type: "DELETED", object: pod("a", "4") },
          { type: "BOOKMARK", object: { metadata: { resourceVersion: "9" } } },
        ],
      },
    );
    expect(names()).toEqual(["b", "c"]);
    expect(cache.resourceVersion(key)).toBe("9");

    // After a 410 the core lists again: the rows held stay until the new list's last page replaces them.
    send({ type: "listed", data: { items: [pod("y", "20")], resourceVersion: "20", relisted: true, first: true, last: false } });
    expect(names()).toEqual(["b", "c"]);
    send({ type: "listed", data: { items: [pod("z", "20")], resourceVersion: "20", relisted: true, first: false, last: true } });
    expect(names()).toEqual(["y", "z"]);

    leaveA();
    expect(core.argsOf("k8s_stop_watch_objects")).toHaveLength(0);
    leaveB();
    expect(core.argsOf("k8s_stop_watch_objects")).toEqual([{ watchId: core.argsOf("k8s_watch_objects")[0].watchId }]);
    expect(cache.resourceVersion(key)).toBeUndefined();
  });

  it("starts again where it stood after the feed failed, and not once it was left", async () => {
    vi.useFakeTimers();
    const cache = new cacheModule.ObjectCache();
    const key = { cluster: "c1", kind: "Node", namespace: "" };
    const leave = feed.joinListFeed(key, nodeKind(), cache);
    const send = channelOf();
    send(
      {
        type: "listed",
        data: { items: [{ metadata: { name: "n1", resourceVersion: "5" } }], resourceVersion: "5", relisted: false, first: true, last: true },
      },
      { type: "error", data: "ServiceError: connection reset" },
    );
    await vi.advanceTimersByTimeAsync(3000);
    const calls = core.argsOf("k8s_watch_objects");
    expect(calls).toHaveLength(2);
    expect(calls[1].target).toMatchObject({ namespaced: false, namespace: "", resourceVersion: "5" });
    // The first watch's late messages no longer count.
    send({ type: "listed", data: { items: [], resourceVersion: "6", relisted: false, first: true, last: true } });
    expect(cache.view(key)).toHaveLength(1);

    channelOf(1)({ type: "error", data: "gone" });
    leave();
    await vi.advanceTimersByTimeAsync(10000);
    expect(core.argsOf("k8s_watch_objects")).toHaveLength(2);
  });

  it("asks for the key's view, lists afresh on a refresh keeping the rows, and says while it runs", async () => {
    const cache = new cacheModule.ObjectCache();
    const key = { cluster: "c1", kind: "Pod", namespace: "dev", view: "pod" };
    const viewed = (name: string, rv: string) => ({ metadata: { name, namespace: "dev", uid: name, resourceVersion: rv }, view: { name } });
    const leave = feed.joinListFeed(key, podKind(), cache);
    expect(feed.listFeedRunning(key)).toBe(true);
    expect(feed.listFeedRunning({ ...key, view: undefined })).toBe(false);
    expect(core.argsOf("k8s_watch_objects")[0].target).toMatchObject({ view: "pod", resourceVersion: null });
    channelOf()({ type: "listed", data: { items: [viewed("a", "1")], resourceVersion: "1", relisted: false, first: true, last: true } });

    feed.restartListFeed(key);
    await Promise.resolve();
    const [first, second] = core.argsOf("k8s_watch_objects");
    expect(core.argsOf("k8s_stop_watch_objects")).toEqual([{ watchId: first.watchId }]);
    // A fresh list, not a resumed watch.
    expect(second.target).toMatchObject({ view: "pod", resourceVersion: null });
    const send = channelOf(1);
    send({ type: "listed", data: { items: [viewed("b", "5")], resourceVersion: "5", relisted: false, first: true, last: false } });
    expect(cache.view(key).map((o) => o.metadata.name)).toEqual(["a"]);
    send({ type: "listed", data: { items: [], resourceVersion: "5", relisted: false, first: false, last: true } });
    expect(cache.view(key).map((o) => o.metadata.name)).toEqual(["b"]);
    // The old watch's late messages no longer count.
    channelOf(0)({ type: "events", data: [{ type: "DELETED", object: viewed("b", "6") }] });
    expect(cache.view(key)).toHaveLength(1);
    leave();
    expect(feed.listFeedRunning(key)).toBe(false);
  });
});
