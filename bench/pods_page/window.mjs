// The real window on the stand-in's namespace of many pods, for the Pods page benchmarks: a
// private profile, the stand-in's context imported through its dialog, the namespace chosen.
import { readFileSync } from "node:fs";
import { click, typeInto, until, X } from "../../tests/e2e/engine-window.mjs";
import { appProcesses, childProcesses, makeProfile, Session } from "../../tests/e2e/webdriver.mjs";

export const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
export const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";
export const namespaceOf = (pods) => `bench-pods-${pods / 1000}k`;
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
export const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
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
  const profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en" } }) });
  delete profile.env.KUBECONFIG;
  const session = await Session.start({ profile });
  try {
    await session.settle();
    await session.request("POST", `/session/${session.id}/timeouts`, { script: 600000 });
    await session.invoke("navigate_main_window", { route: "/k8s/cluster" });
    await click(session, X.button("Connect Existing"));
    await typeInto(session, "//input[@id='import-context']", context);
    await typeInto(session, "//input[@id='import-path']", kubeconfig);
    await click(session, X.inDialog("//button[normalize-space()='Connect']"));
    await until(() => session.execute("return document.body.innerText.includes('kubeconfig')"), "the imported row");
    await session.execute(`window.__TARNOWICK_AUTOMATION__.app.getState().setCurrentK8sNamespace(${JSON.stringify(namespace)}); return true`);
    await session.waitFor(`return [...document.querySelectorAll("[data-sidebar-panel] button")].some((b) => b.textContent.trim() === "Pods")`, { timeoutMs: 30000 });
  } catch (error) {
    await session.close();
    throw error;
  }
  return { session, profile };
}
