// The Helm releases page of the namespace "bench-helm" (50,000 release Secrets, 5,000 releases,
// put there by build/bench/helm_release_list_bench), measured inside the real window. ROUNDS
// times in turns: from a click on Refresh until the page has painted the rows of the fresh list
// (the list's own command, every record decoded, then the table), against
// `kubectl get secrets -n bench-helm -l owner=helm --field-selector type=helm.sh/release.v1 -o json`
// to /dev/null. Then, with every frame's interval recorded by the page: the table scrolled 3 rows
// a frame for 400 frames, and a plain list of 5,000 rows of text put over it, scrolled the same way.
import { execFileSync } from "node:child_process";
import { click } from "../../tests/e2e/engine-window.mjs";
import { openOnImportedContext } from "../window_measures.mjs";
import { median, scrolled, scrollPlainList, summary, threeRowsAFrame } from "../window_frames.mjs";

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const NS = "bench-helm";
const kubeconfig = process.env.TARNOWICK_TEST_KUBECONFIG;
const context = process.env.TARNOWICK_TEST_KUBE_CONTEXT ?? "twk-stand";

// In the page: from the click on Refresh to the first frame after the button is enabled again
// with rows drawn (the refresh lists, then checks Helm: the rows are in by then).
const refreshed = (session) =>
  session.executeAsync(
    `const done = arguments[0];
     const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Refresh");
     const t0 = performance.now();
     button.click();
     const frame = () => {
       const rows = document.querySelectorAll("[data-testid=helm-release-link]").length;
       if (!button.disabled && rows > 0) return requestAnimationFrame(() => done({ took: performance.now() - t0, rows }));
       requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);`,
  );

let session;
try {
  ({ session } = await openOnImportedContext({ context, kubeconfig, scriptTimeoutMs: 300000 }));
  await click(session, "//*[@data-sidebar-panel]//button[@role='combobox']");
  await click(session, `//*[@role='option' and normalize-space()='${NS}']`);
  await session.invoke("navigate_main_window", { route: "/k8s/helm/releases" });
  await session.waitFor(`return document.querySelectorAll("[data-testid=helm-release-link]").length > 0`, { timeoutMs: 120000 });

  const ours = [];
  const anchor = [];
  const kubectl = () => {
    const t0 = process.hrtime.bigint();
    execFileSync("kubectl", ["--kubeconfig", kubeconfig, "--context", context, "get", "secrets", "-n", NS, "-l", "owner=helm",
      "--field-selector", "type=helm.sh/release.v1", "-o", "json"], { stdio: ["ignore", "ignore", "inherit"], maxBuffer: 1 << 30 });
    anchor.push(Number(process.hrtime.bigint() - t0) / 1e6);
  };
  for (let round = 0; round < ROUNDS; round++) {
    const page = async () => ours.push((await refreshed(session)).took);
    if (round % 2) {
      kubectl();
      await page();
    } else {
      await page();
      kubectl();
    }
  }
  const table = `document.querySelector("[data-testid=helm-release-link]").closest(".overflow-auto")`;
  const rows = 5000;
  const scrolling = await scrolled(session, table, threeRowsAFrame(rows));
  const plain = await scrollPlainList(session, table, { rows, text: `'rel-' + i + ' bench-helm web-0.1.0 1.25.0 deployed 10 2024-05-01T10:11:12.123456789Z'` });
  console.log(JSON.stringify({
    refreshToRowsMs: ours.map(Math.round),
    kubectlMs: anchor.map(Math.round),
    ratio: Number((median(ours) / median(anchor)).toFixed(2)),
    scroll3RowsAFrame: summary(scrolling),
    plainList3RowsAFrame: summary(plain),
  }, null, 2));
} finally {
  await session?.close();
}
