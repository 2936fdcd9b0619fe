// The real window on the stand-in's namespace of many pods, for the Pods page benchmarks: a
// private profile, the stand-in's context imported through its dialog, the namespace chosen.
import { readFileSync } from "node:fs";
import { appProcesses, childProcesses } from "../../tests/e2e/webdriver.mjs";
import { median, pct } from "../window_frames.mjs";
import { openOnImportedContext } from "../window_measures.mjs";

export const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
export const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
export const namespaceOf = (pods) => `bench-pods-${pods / 1000}k`;
export { median, pct };
export const ms = (x) => `${x.toFixed(1)} ms`;

/** Proportional set size of the window's web processes, in MiB. */
export function webPss(profile) {
  let kib = 0;
  for (const app of appProcesses(profile))
    for (const pid of childProcesses(app, "WebKitWebProces")) {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      kib += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
    }
  return kib / 1024;
}

/** Clicks the sidebar entry of that label (a script for the page). */
export const sidebar = (label) => `[...document.querySelectorAll("[data-sidebar-panel] button")].find((b) => b.textContent.trim() === "${label}").click()`;

/** Every pod of the list is in the table: its height holds every row (a condition for the page). */
export const allIn = (pods) => `const t = document.querySelector("thead")?.closest("table"); return !!t && parseFloat(t.style.height || "0") >= ${pods * 40}`;

/** The window, connected to the stand-in with `namespace` current and the Pods entry in the sidebar. */
export async function openWindow(namespace) {
  const { session, profile } = await openOnImportedContext({ context, kubeconfig });
  try {
    await session.execute(`window.__TARNOWICK_AUTOMATION__.app.getState().setCurrentK8sNamespace(${JSON.stringify(namespace)}); return true`);
    await session.waitFor(`return [...document.querySelectorAll("[data-sidebar-panel] button")].some((b) => b.textContent.trim() === "Pods")`, { timeoutMs: 30000 });
  } catch (error) {
    await session.close();
    throw error;
  }
  return { session, profile };
}
