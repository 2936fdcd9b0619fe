// The time from the click on "Browse Files" in a volume's row menu to the first row of
// the volume's listing drawn in the real window, against `docker run --rm -v VOL:/v IMAGE
// ls -la /v` on the same engine, the two taken in turns. The page itself stamps the click
// and the frame after the first row appears, so the driver's own round trips are not
// counted. Each round goes Back and waits for the helper to be gone before the next.
import { execFileSync } from "node:child_process";
import { click, closeOnEngine, docker, element, startOnEngine, testImage, until, X } from "../../tests/e2e/engine-window.mjs";

if (!process.env.TARNOWICK_TEST_DOCKER_HOST) throw new Error("start the peers (scripts/peers/start) and source DIR/env first");
const files = Number(process.env.FILES ?? 1000);
const rounds = Number(process.env.ROUNDS ?? 15);
const volume = `twkbench-browse-${process.pid}`;
const HELPER = "label=tarnowick.volume-browser=true";
const helpers = async () => (await docker("ps", "-aq", "--filter", HELPER)).split("\n").filter(Boolean);
const row = `//tbody/tr[.//span[contains(@class,'font-mono') and normalize-space()='${volume}']]`;

// Stamps the click on the menu item, then the first frame after a listing row is in the page.
const ARM = `window.__browse = {};
  const done = window.__browse;
  document.addEventListener("click", (e) => {
    if (e.target.closest?.("[role=menuitem]")?.textContent.trim() === "Browse Files") done.click = performance.now();
  }, { capture: true, once: true });
  const seen = new MutationObserver(() => {
    if (!document.querySelector("[data-path]")) return;
    seen.disconnect();
    requestAnimationFrame(() => setTimeout(() => { done.drawn = performance.now(); }, 0));
  });
  seen.observe(document.body, { childList: true, subtree: true });
  return true;`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function timedCli() {
  const started = process.hrtime.bigint();
  execFileSync("docker", ["-H", process.env.TARNOWICK_TEST_DOCKER_HOST, "run", "--rm", "-v", `${volume}:/v`, testImage, "ls", "-la", "/v"], { stdio: "ignore" });
  return Number(process.hrtime.bigint() - started) / 1e6;
}

let session;
try {
  await docker("volume", "create", volume);
  await docker("run", "--rm", "-v", `${volume}:/v`, testImage, "sh", "-c", `i=0; while [ $i -lt ${files} ]; do : > /v/file-$i.txt; i=$((i+1)); done`);
  session = await startOnEngine();
  await click(session, X.button("Volume"));
  await element(session, row, { timeoutMs: 30000 });
  timedCli(); // the image and the volume warm for both sides

  const page = [];
  const cli = [];
  for (let i = 0; i <= rounds; i++) {
    await click(session, `${row}//button[@aria-label='open volume actions menu']`);
    await element(session, X.menuItem("Browse Files"));
    await session.execute(ARM);
    await click(session, X.menuItem("Browse Files"));
    const t = await session.waitFor("return window.__browse.drawn && window.__browse", { timeoutMs: 60000 });
    await click(session, X.labelled("Back"));
    await element(session, row);
    await until(async () => (await helpers()).length === 0, "the helper to be removed", 30000);
    const anchor = timedCli();
    if (i === 0) continue; // the first open warms the page's code for the browser
    page.push(t.drawn - t.click);
    cli.push(anchor);
  }
  const p = median(page);
  const c = median(cli);
  console.log(JSON.stringify({
    files,
    rounds,
    click_to_first_row_ms: Number(p.toFixed(1)),
    docker_run_ls_ms: Number(c.toFixed(1)),
    ratio: Number((p / c).toFixed(2)),
    goal: "<= 1.3x",
    page_ms: page.map((x) => Math.round(x)),
    cli_ms: cli.map((x) => Math.round(x)),
  }));
} finally {
  if (session) await closeOnEngine(session);
  for (const id of await helpers().catch(() => [])) await docker("rm", "-f", id).catch(() => {});
  await docker("volume", "rm", "-f", volume).catch(() => {});
}
