// The Pods page's own heap with a list of many pods, against the records' JSON (what the
// core sends): the page is drawn in jsdom on the fake core, the feed's pages are delivered
// as the core sends them, and the heap is read after a full collection. The DOM of the rows
// in view is in this heap too (jsdom's DOM is script objects), so the figure is an upper
// bound of what the script heap of the real window holds. Then many batches of changes are
// delivered, as a watch brings them, and the heap is read again: it stays flat when no
// structure keeps what the changes replaced.
import { writeFileSync } from "node:fs";
import { writeHeapSnapshot } from "node:v8";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { it } from "vitest";
import type { K8sPodInfo } from "../../web/src/commands/k8s/workloads";
import { installDomShims } from "../../web/src/test/dom";
import { installFakeCore } from "../../web/src/test/fake-core";

installDomShims();

// PAGE=configmaps draws the ConfigMaps page of as many config maps instead.
const CONFIG_MAPS = process.env.PAGE === "configmaps";
const PODS = Number(process.env.PODS ?? 50000);
const CHANGES = Number(process.env.CHANGES ?? 300000);
const PAGE = 500;
const BATCH = 50;
const NS = CONFIG_MAPS ? `bench-configmaps-${PODS / 1000}k` : `bench-pods-${PODS / 1000}k`;
// What is still reachable, as a heap snapshot counts it (the run script sums each snapshot's
// objects): the heap's used size after a collection also counts what the collector keeps
// in its caches, which grows with the work done, not with what the page holds.
const snapshots = process.env.HEAP_SNAPSHOTS!;
// Garbage that only a later collection can free (what finalisers let go) is let go first: a
// few collections, each in a turn of its own.
const gc = (globalThis as { gc?: () => void }).gc!;
const snapshot = async (name: string) => {
  for (let i = 0; i < 3; i++) {
    await new Promise((resolve) => setTimeout(resolve, 10));
    gc();
  }
  writeHeapSnapshot(`${snapshots}/${name}.heapsnapshot`);
};

// A pod as the feed's view sends it for the benchmark's pods: the keys the cache reads and the row.
const created = new Date(Date.now() - 3 * 60000).toISOString();
function viewed(i: number, version: number) {
  if (CONFIG_MAPS) return viewedConfigMap(i, version);
  const name = `shop-5d8f7c9b4-${i}`;
  const view: K8sPodInfo = {
    name,
    namespace: NS,
    status: "Running",
    ready: "1/1",
    restarts: 0,
    age: "3m",
    ip: `10.42.${(i >> 8) & 255}.${i & 255}`,
    node: `twk-stand-agent-${i % 2}`,
    containers: [{ name: "app", image: "registry.example/shop/app:1.27.3", ready: true, restartCount: 0, state: "running" }],
  };
  const uid = `${(i + 0x10000000).toString(16)}-4b2c-4a1f-9e0d-${(i + 0x100000000000).toString(16).slice(-12)}`;
  return { metadata: { name, namespace: NS, uid, resourceVersion: String(version), creationTimestamp: created }, view };
}

// A config map as its view sends it, as the stand-in's bulk loader names them.
function viewedConfigMap(i: number, version: number) {
  const name = `bulk-${String(i).padStart(5, "0")}`;
  const uid = `${(i + 0x10000000).toString(16)}-4b2c-4a1f-9e0d-${(i + 0x100000000000).toString(16).slice(-12)}`;
  return { metadata: { name, namespace: NS, uid, resourceVersion: String(version), creationTimestamp: created }, view: { name, namespace: NS, dataCount: 1, age: "3m" } };
}

it("the Pods page's heap with the list, and after many changes", async () => {
  window.__TARNOWICK_OS_PLATFORM__ = "linux";
  const core = installFakeCore({ set_log_level: () => null, update_global_shortcut: () => null, k8s_watch_objects: () => null, k8s_stop_watch_objects: () => null });
  (await import("../../web/src/i18n")).initI18n();
  await (await import("../../web/src/stores/settings-store")).loadSettings();
  const { useAppStore } = await import("../../web/src/stores/app");
  useAppStore.setState({ currentK8sClusterId: "c1", currentK8sNamespace: NS, currentMode: "k8s" });
  const { MainApp, createAppRouter } = await import("../../web/src/app/main-app");
  const host = document.body.appendChild(document.createElement("div"));
  const root = createRoot(host);
  root.render(createElement(MainApp, { router: createAppRouter(CONFIG_MAPS ? "/k8s/config-map" : "/k8s/pod") }));
  const shown = () => (CONFIG_MAPS ? !!document.querySelector("h1")?.textContent?.includes("ConfigMaps") : !!document.querySelector("input[placeholder='Search pods...']"));
  while (!shown() || !core.argsOf("k8s_watch_objects").length) await new Promise((r) => setTimeout(r, 50));
  const channel = Number(String(core.argsOf("k8s_watch_objects")[0].channel).replace("__CHANNEL__:", ""));
  let index = 0;
  // Each message is sent as the core writes it and read back, so no array is shared with the page.
  let json = 0;
  const send = (message: unknown) => {
    const text = JSON.stringify(message);
    json += text.length;
    core.deliver(channel, { index: index++, message: JSON.parse(text) });
  };
  // React's production build (as the window runs it) draws after the message, on its own turn.
  const drawn = () => new Promise((resolve) => setTimeout(resolve, 0));
  await snapshot("before");
  for (let first = 0; first < PODS; first += PAGE) {
    const items = Array.from({ length: Math.min(PAGE, PODS - first) }, (_, k) => viewed(first + k, 1000));
    send({ type: "listed", data: { items, resourceVersion: "1000", relisted: false, first: first === 0, last: first + PAGE >= PODS } });
    await drawn();
  }
  const listJson = json / 2 ** 20;
  await snapshot("with-list");
  let version = 1000;
  for (let done = 0; done < CHANGES; done += BATCH) {
    send({ type: "events", data: Array.from({ length: BATCH }, (_, k) => ({ type: "MODIFIED", object: viewed((done + k) % PODS, ++version) })) });
    await drawn();
  }
  await snapshot("after-changes");
  const drawnRows = document.querySelectorAll("tbody[data-index]").length;
  root.unmount();
  writeFileSync(`${snapshots}/figures.json`, JSON.stringify({ pods: PODS, recordsJsonMiB: listJson, rowsDrawn: drawnRows, changes: CHANGES }));
});
