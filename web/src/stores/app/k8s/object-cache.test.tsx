import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ObjectCache, useK8sObjects, type ListKey } from "./object-cache";
import type { K8sObject, WatchEvent } from "./records";

afterEach(cleanup);

const pods: ListKey = { cluster: "c1", kind: "Pod", namespace: "" };
const pod = (namespace: string, name: string, resourceVersion = "1", uid = `${namespace}/${name}`): K8sObject => ({
  kind: "Pod",
  metadata: { namespace, name, resourceVersion, uid },
});
const names = (list: readonly K8sObject[]) => list.map((o) => `${o.metadata.namespace}/${o.metadata.name}`);

describe("a list read whole", () => {
  it("is viewed by namespace and name, at its resourceVersion, the same view until it changes", () => {
    const cache = new ObjectCache();
    expect(cache.view(pods)).toEqual([]);
    expect(cache.resourceVersion(pods)).toBeUndefined();
    cache.replace(pods, [pod("b", "web"), pod("a", "web"), pod("a", "api")], "100");
    const view = cache.view(pods);
    expect(names(view)).toEqual(["a/api", "a/web", "b/web"]);
    expect(cache.resourceVersion(pods)).toBe("100");
    expect(cache.view(pods)).toBe(view);
    expect(cache.get(pods, "b", "web")).toBe(view[2]);
  });

  it("read again keeps the records that did not change and drops the ones gone", () => {
    const cache = new ObjectCache();
    cache.replace(pods, [pod("a", "api"), pod("a", "web"), pod("a", "db")], "100");
    const [api, db] = cache.view(pods);
    cache.replace(pods, [pod("a", "api"), pod("a", "db", "7"), pod("a", "new")], "120");
    const after = cache.view(pods);
    expect(names(after)).toEqual(["a/api", "a/db", "a/new"]);
    expect(after[0]).toBe(api);
    expect(after[1]).not.toBe(db);
  });

  it("sorts by another order apart from the default", () => {
    const cache = new ObjectCache();
    cache.replace(pods, [pod("a", "x", "1"), pod("a", "y", "3"), pod("a", "z", "2")], "9");
    const newest = (a: K8sObject, b: K8sObject) => Number(b.metadata.resourceVersion) - Number(a.metadata.resourceVersion);
    expect(names(cache.view(pods, newest))).toEqual(["a/y", "a/z", "a/x"]);
    expect(names(cache.view(pods))).toEqual(["a/x", "a/y", "a/z"]);
    expect(cache.view(pods, newest)).toBe(cache.view(pods, newest));
  });
});

describe("watch events", () => {
  const start = () => {
    const cache = new ObjectCache();
    cache.replace(pods, [pod("a", "api", "10"), pod("a", "web", "11")], "11");
    return cache;
  };

  it.each<[string, WatchEvent[], string[], string]>([
    ["an added object joins", [{ type: "ADDED", object: pod("a", "db", "12") }], ["a/api", "a/db", "a/web"], "12"],
    ["a modified object replaces its record", [{ type: "MODIFIED", object: pod("a", "web", "13") }], ["a/api", "a/web"], "13"],
    ["a deleted object leaves", [{ type: "DELETED", object: pod("a", "api", "14") }], ["a/web"], "14"],
    ["a deleted object the list never had changes nothing else", [{ type: "DELETED", object: pod("z", "gone", "15") }], ["a/api", "a/web"], "15"],
    ["a bookmark moves only the version", [{ type: "BOOKMARK", object: { metadata: { resourceVersion: "16" } } }], ["a/api", "a/web"], "16"],
    [
      "a batch applies in order",
      [
        { type: "ADDED", object: pod("a", "db", "17") },
        { type: "DELETED", object: pod("a", "db", "18") },
        { type: "MODIFIED", object: pod("b", "late", "19") },
      ],
      ["a/api", "a/web", "b/late"],
      "19",
    ],
  ])("%s", (_name, events, listed, resourceVersion) => {
    const cache = start();
    const before = cache.view(pods);
    cache.apply(pods, events);
    expect(names(cache.view(pods))).toEqual(listed);
    expect(cache.view(pods)).not.toBe(before);
    expect(cache.resourceVersion(pods)).toBe(resourceVersion);
  });

  it("tells each subscriber once per list answer or batch, and only about its own list", () => {
    const cache = start();
    const heard = vi.fn();
    const other = vi.fn();
    const stop = cache.subscribe(pods, heard);
    cache.subscribe({ ...pods, namespace: "a" }, other);
    cache.apply(pods, [{ type: "ADDED", object: pod("a", "x", "20") }, { type: "ADDED", object: pod("a", "y", "21") }]);
    cache.apply(pods, []);
    cache.replace(pods, [], "22");
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
    cache.apply(pods, [{ type: "ADDED", object: pod("a", "z", "23") }]);
    expect(heard).toHaveBeenCalledTimes(2);
    expect(other).not.toHaveBeenCalled();
  });
});

describe("a view kept up to date by batches", () => {
  // Each batch's view is the one before patched: it must hold exactly the newest record of every
  // object there is, in order, whatever the batches did to the same names in between.
  it.each([
    { what: "records changed more than once between views, deleted and added again", inserts: 8, perBatch: 30 },
    { what: "more new objects at once than are inserted one by one", inserts: 600, perBatch: 150 },
  ])("$what", ({ inserts, perBatch }) => {
    const cache = new ObjectCache();
    const truth = new Map<string, K8sObject>();
    const start = Array.from({ length: 300 }, (_, i) => pod(`ns${i % 3}`, `p${i}`, "1"));
    cache.replace(pods, start, "1");
    for (const o of start) truth.set(`${o.metadata.namespace}/${o.metadata.name}`, o);
    let seed = 7;
    const next = (n: number) => ((seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0), Math.floor((seed / 2 ** 32) * n));
    let version = 1;
    for (let batch = 0; batch < 40; batch++) {
      cache.view(pods);
      const events: WatchEvent[] = [];
      for (let k = 0; k < perBatch; k++) {
        const i = next(300 + inserts);
        const object = pod(`ns${i % 3}`, `p${i}`, String(++version));
        const id = `${object.metadata.namespace}/${object.metadata.name}`;
        if (next(4) === 0 && truth.has(id)) {
          truth.delete(id);
          events.push({ type: "DELETED", object });
        } else {
          events.push({ type: truth.has(id) ? "MODIFIED" : "ADDED", object });
          truth.set(id, object);
        }
      }
      cache.apply(pods, events);
      const view = cache.view(pods);
      expect(names(view)).toEqual(names([...truth.values()]).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
      expect(view.every((o) => truth.get(names([o])[0]) === o)).toBe(true);
      // The records are patched alongside: whole objects are their own records.
      expect(cache.records(pods)).toEqual(view);
    }
  });
});

describe("the records a table shows", () => {
  const viewed = (name: string, resourceVersion: string) => ({ ...pod("a", name, resourceVersion), view: { name, age: "<1m" } });

  it("are the views in order, the same array until the list changes, an unchanged record kept", () => {
    const cache = new ObjectCache();
    const key = { ...pods, view: "pod" };
    cache.replace(key, [viewed("web", "1"), viewed("api", "1")], "1");
    const first = cache.records<{ name: string }>(key);
    expect(first.map((r) => r.name)).toEqual(["api", "web"]);
    expect(cache.records(key)).toBe(first);
    cache.apply(key, [{ type: "MODIFIED", object: viewed("web", "2") }, { type: "ADDED", object: viewed("db", "3") }]);
    const after = cache.records<{ name: string }>(key);
    expect(after.map((r) => r.name)).toEqual(["api", "db", "web"]);
    expect(after[0]).toBe(first[0]);
    expect(after[2]).not.toBe(first[1]);
    expect(first.map((r) => r.name)).toEqual(["api", "web"]);
  });
});

describe("lists apart", () => {
  it("keeps each cluster, kind and namespace apart, and forgets one cluster whole", () => {
    const cache = new ObjectCache();
    const keys: ListKey[] = [pods, { ...pods, cluster: "c2" }, { ...pods, kind: "Deployment.apps" }, { ...pods, namespace: "a" }];
    keys.forEach((key, i) => cache.replace(key, [pod("a", `o${i}`)], String(i)));
    expect(keys.map((key) => names(cache.view(key)))).toEqual([["a/o0"], ["a/o1"], ["a/o2"], ["a/o3"]]);
    const heard = vi.fn();
    cache.subscribe(keys[1], heard);
    cache.forgetCluster("c1");
    expect(keys.map((key) => cache.resourceVersion(key))).toEqual([undefined, "1", undefined, undefined]);
    expect(heard).not.toHaveBeenCalled();
    cache.forget(keys[1]);
    expect(cache.view(keys[1])).toEqual([]);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});

describe("a page reading a list", () => {
  it("draws again when the list changes, and not otherwise", () => {
    const cache = new ObjectCache();
    let draws = 0;
    function Pods() {
      draws += 1;
      return <>{names(useK8sObjects(pods, undefined, cache)).join(",")}</>;
    }
    const { container } = render(<Pods />);
    expect(container.textContent).toBe("");
    act(() => cache.replace(pods, [pod("a", "web")], "1"));
    expect(container.textContent).toBe("a/web");
    const before = draws;
    act(() => cache.replace({ ...pods, cluster: "c2" }, [pod("a", "x")], "1"));
    expect(draws).toBe(before);
    act(() => cache.apply(pods, [{ type: "ADDED", object: pod("a", "api", "2") }]));
    expect(container.textContent).toBe("a/api,a/web");
  });
});

describe("a list read in pages", () => {
  const page = (first: boolean, last: boolean, resourceVersion = "50") => ({ first, last, resourceVersion });

  it("shows its first list as pages come, and a list begun again drops the pages of the one it cut off", () => {
    const cache = new ObjectCache();
    const drawn: number[] = [];
    cache.subscribe(pods, () => drawn.push(cache.view(pods).length));
    cache.listPage(pods, [pod("a", "1")], page(true, false));
    cache.listPage(pods, [pod("a", "2")], page(false, false));
    expect(names(cache.view(pods))).toEqual(["a/1", "a/2"]);
    // Shown again each time the rows have doubled: not for every page of a long list.
    for (let i = 3; i <= 9; i++) cache.listPage(pods, [pod("a", String(i))], page(false, false));
    expect(drawn).toEqual([1, 2, 4, 8]);
    expect(cache.resourceVersion(pods)).toBeUndefined();
    // The continue token expired: the core lists again from its first page.
    cache.listPage(pods, [pod("a", "x")], page(true, false));
    expect(names(cache.view(pods))).toEqual(["a/x"]);
    cache.listPage(pods, [pod("a", "y")], page(false, true, "60"));
    expect(names(cache.view(pods))).toEqual(["a/x", "a/y"]);
    expect(cache.resourceVersion(pods)).toBe("60");
  });

  it("tells of its first list as often whether or not its view is read in between", () => {
    const cache = new ObjectCache();
    let told = 0;
    cache.subscribe(pods, () => told++);
    for (let i = 1; i <= 9; i++) cache.listPage(pods, [pod("a", String(i))], page(i === 1, i === 9));
    expect(told).toBe(5);
    expect(cache.view(pods)).toHaveLength(9);
  });

  it("keeps a whole list's rows, unchanged, until a later list's last page", () => {
    const cache = new ObjectCache();
    cache.replace(pods, [pod("a", "kept"), pod("a", "gone")], "10");
    const before = cache.get(pods, "a", "kept");
    cache.listPage(pods, [pod("a", "kept")], page(true, false));
    expect(names(cache.view(pods))).toEqual(["a/gone", "a/kept"]);
    expect(cache.resourceVersion(pods)).toBe("10");
    cache.listPage(pods, [pod("a", "new")], page(false, true, "20"));
    expect(names(cache.view(pods))).toEqual(["a/kept", "a/new"]);
    expect(cache.get(pods, "a", "kept")).toBe(before);
  });

  it("keeps lists of one kind in different views apart", () => {
    const cache = new ObjectCache();
    cache.replace({ ...pods, view: "pod" }, [pod("a", "viewed")], "1");
    expect(cache.view(pods)).toEqual([]);
    expect(names(cache.view({ ...pods, view: "pod" }))).toEqual(["a/viewed"]);
  });
});

describe("records whose neighbours carry the same texts", () => {
  // The cache makes a record hold its neighbour's equal strings: what each record reads stays its own.
  const viewed: ListKey = { cluster: "c1", kind: "ConfigMap", namespace: "", view: "configmap" };
  const record = (name: string, created: string | undefined, age: unknown, role?: unknown) => ({
    kind: "ConfigMap",
    metadata: { namespace: "a", name, resourceVersion: "1", uid: name, ...(created === undefined ? {} : { creationTimestamp: created }) },
    view: { name, namespace: "a", dataCount: 1, ...(age === undefined ? {} : { age }), ...(role === undefined ? {} : { roleRefName: role }) },
  });
  const cases: { title: string; made: [string | undefined, unknown, unknown?][] }[] = [
    { title: "runs of one time and age", made: [["t1", "5m"], ["t1", "5m"], ["t2", "4m"], ["t1", "5m"]] },
    { title: "times without ages and ages without times", made: [[undefined, "5m"], ["t1", undefined], [undefined, "5m"], ["t1", 3]] },
    { title: "empty texts beside others", made: [["", ""], ["t1", ""], ["", "5m"]] },
    { title: "other texts alike, apart, missing or not texts", made: [["t1", "5m", "view"], ["t1", "5m", "view"], ["t1", "5m", "edit"], ["t1", "5m"], ["t1", "5m", 7], ["t1", "5m", "7"]] },
  ];
  it.each(cases)("$title", ({ made }) => {
    const items = made.map(([created, age, role], i) => record(`cm-${i}`, created, age, role));
    const expected = structuredClone(items);
    const cache = new ObjectCache();
    cache.listPage(viewed, items.slice(0, 2), { first: true, last: false, resourceVersion: "" });
    cache.listPage(viewed, items.slice(2), { first: false, last: true, resourceVersion: "9" });
    cache.apply(viewed, [{ type: "MODIFIED", object: record("cm-0", "t9", "1s") }]);
    expected[0] = record("cm-0", "t9", "1s");
    expect(cache.view(viewed)).toEqual(expected);
  });
});
