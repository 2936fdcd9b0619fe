// Where the Pods page's time goes per batch of watch events, timed inside the real window while
// the stand-in changes RATE pods a second for SECONDS (0: no changes, only the frames, which
// shows what each minute's redraw of the ages costs): the channel's callback (the object cache
// taking the batch and the store's listeners), the cache's view inside it, the render React
// runs after it, and the first frame after that; and every frame over 40 ms. SORT=Name sorts
// the table by that column first.
//   node bench/pods_page/parts.mjs [PODS] [SECONDS] [RATE]   (in xvfb-run … dbus-run-session)
import { sleep } from "../../tests/e2e/webdriver.mjs";
import { allIn, median, namespaceOf, openWindow, sidebar } from "./window.mjs";

const PODS = Number(process.argv[2] ?? 50000);
const SECONDS = Number(process.argv[3] ?? 30);
const RATE = Number(process.argv[4] ?? 500);
const NS = namespaceOf(PODS);
const control = process.env.TARNOWICK_TEST_KUBE_CONTROL;

// Installed before the page's feed opens its channel: every channel callback and the cache's view are wrapped.
const install = `const shell = window.__TARNOWICK_INTERNALS__;
  const register = shell.transformCallback.bind(shell);
  const cache = window.__TARNOWICK_AUTOMATION__.k8sObjects;
  const parts = (window.__parts = { batches: [], views: 0, long: [] });
  const view = cache.view.bind(cache);
  cache.view = (key, order) => { const t = performance.now(); const v = view(key, order); parts.views += performance.now() - t; return v; };
  shell.transformCallback = (fn, once) => register((delivery) => {
    const message = delivery && delivery.message;
    parts.views = 0;
    const t0 = performance.now();
    fn(delivery);
    const t1 = performance.now();
    if (!message || message.type !== "events") return;
    const views = parts.views;
    // React renders a store's change in a task of its own, queued by the callback.
    setTimeout(() => { const t2 = performance.now(); requestAnimationFrame(() => parts.batches.push([t1 - t0, views, t2 - t1, performance.now() - t0])); });
  }, once);
  const t0 = performance.now();
  let last = t0;
  const frame = () => { const now = performance.now(); if (now - last > 40) parts.long.push([Math.round((now - t0) / 1000), Math.round(now - last)]); last = now; requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  return true;`;

const summary = (xs) => (xs.length ? `median ${median(xs).toFixed(0)} ms, max ${Math.max(...xs).toFixed(0)} ms` : "none");

const { session } = await openWindow(NS);
try {
  await session.execute(install);
  await session.execute(`${sidebar("Pods")}; return true`);
  await session.waitFor(allIn(PODS), { timeoutMs: 300000 });
  if (process.env.SORT) await session.execute(`[...document.querySelectorAll("thead button")].find((b) => b.textContent.trim() === ${JSON.stringify(process.env.SORT)}).click(); return true`);
  await sleep(3000);
  await session.execute("window.__parts.batches = []; window.__parts.long = []; return true");
  if (SECONDS && RATE) await fetch(`${control}/generate?group=&version=v1&plural=pods&namespace=${NS}&count=${SECONDS * RATE}&rate=${RATE}`, { method: "POST" });
  await sleep((SECONDS || 130) * 1000 + 5000);
  const { batches, long } = await session.execute("return window.__parts");
  console.log(JSON.stringify({
    pods: PODS,
    sortedBy: process.env.SORT ?? null,
    batches: batches.length,
    callback: summary(batches.map((b) => b[0])),
    viewInCallback: summary(batches.map((b) => b[1])),
    render: summary(batches.map((b) => b[2])),
    toFrame: summary(batches.map((b) => b[3])),
    framesOver40ms: long.map(([s, ms]) => `${s}s:${ms}`).join(" "),
  }, null, 2));
} finally {
  await session.close();
}
