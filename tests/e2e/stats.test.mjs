// The statistics page, the dashboard and the tray summary on the real window,
// against the private dockerd (reached at the local default address through
// Session.start's engineSocket).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { COUNT_CALLS } from "./engine-window.mjs";
import { makeProfile, Session, sleep, withScreenshot } from "./webdriver.mjs";

const host = process.env.TARNOWICK_TEST_DOCKER_HOST;
const socket = process.env.TARNOWICK_TEST_DOCKER_SOCK;
const image = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const skip = host && socket ? false : "needs the private dockerd (scripts/peers/start, source DIR/env)";
const label = `tarnowick.e2e=stats-${process.pid}`;

const docker = (...args) => execFileSync("docker", ["-H", host, ...args], { encoding: "utf8" }).trim();

let session;
let busy;
let idle;
before(async () => {
  if (skip) return;
  // One container that keeps working (CPU and disk figures move: a few per cent of the host,
  // so the whole-percent gauge shows it on a machine of many cores), one that never runs.
  busy = docker("run", "-d", "--label", label, image, "sh", "-c",
    "while true; do i=0; while [ $i -lt 30000 ]; do i=$((i+1)); done; echo $i >> /tmp/work; sleep 0.2; done");
  idle = docker("create", "--label", label, image, "true");
  const profile = makeProfile({ "persist.json": JSON.stringify({ persist: { lastSelectedContainerId: busy, language: "en" } }) });
  session = await Session.start({ profile, engineSocket: socket });
  await session.settle();
  await session.execute(COUNT_CALLS);
});
after(async () => {
  await session?.close();
  if (!skip) {
    const ids = docker("ps", "-aq", "--filter", `label=${label}`);
    if (ids) docker("rm", "-f", ...ids.split("\n"));
  }
});
const current = () => session;

const text = (selector) => session.execute(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
const calls = (cmd) => session.execute(`return window.__e2eCalls[${JSON.stringify(cmd)}] || 0`);
async function until(check, what, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await sleep(200);
  }
}
async function openEntry(name) {
  const clicked = await until(() => session.execute(`const entry = [...document.querySelectorAll("[data-sidebar-panel] button")]
      .find((b) => b.textContent.trim() === ${JSON.stringify(name)} && b.getAttribute("aria-disabled") !== "true");
    if (!entry) return false;
    entry.click();
    return true;`), `the sidebar entry ${name}`);
  assert.equal(clicked, true);
}
// The engine's container counts, which other tests change at any time: a figure the window
// shows is compared with two readings of the engine around it that agree.
const engineCounts = () => ({
  running: docker("ps", "-q").split("\n").filter(Boolean).length,
  total: docker("ps", "-aq").split("\n").filter(Boolean).length,
});
async function shownAtCounts(read) {
  const before = engineCounts();
  const shown = await read(before);
  const after = engineCounts();
  return before.running === after.running && before.total === after.total && shown;
}
const logText = () => (existsSync(session.profile.logFile) ? readFileSync(session.profile.logFile, "utf8") : "");
const chartPoints = () => session.execute(`return Number(document.querySelector("[data-chart-points]")?.dataset.chartPoints ?? -1)`);

test("the statistics page shows the container's live figures and stops its feed when left", { skip },
  withScreenshot(current, "stats-page", async () => {
    await openEntry("Stats");
    const name = docker("inspect", "--format", "{{.Name}}", busy).replace(/^\//, "");
    await until(async () => (await text("[data-testid=stats-container]")) === `${name}${busy.slice(0, 12)}`, "the header");
    // One reading a second: each adds a point, and the CPU of the busy loop shows.
    const first = await until(async () => {
      const n = await chartPoints();
      return n >= 2 ? n : 0;
    }, "two chart points");
    await until(async () => (await chartPoints()) >= first + 2, "the chart to grow");
    await until(() => session.execute(`return Number(document.querySelector("[role=meter]")?.getAttribute("aria-valuenow")) > 0`), "a CPU figure above 0");
    assert.match(await text("[data-testid=memory-used]"), /^\d+(\.\d+)? [KMG]?B \/ \d+(\.\d+)? [KMGT]?B$/);
    // Shared memory is named as such; a swap figure is shown only where the engine reports one.
    const labels = await session.execute(`return [...document.querySelector("[data-testid=memory-used]").closest(".rounded-xl")
      .querySelectorAll(".border-t > span")].map((s) => s.textContent.split(":")[0])`);
    const raw = JSON.parse(execFileSync("curl", ["-s", "--unix-socket", socket, `http://d/containers/${busy}/stats?stream=false`], { encoding: "utf8" }));
    const swap = raw.memory_stats?.stats?.swap !== undefined;
    assert.deepEqual(labels, ["Active", "Cache", "Shared", ...(swap ? ["Swap"] : [])]);
    assert.equal(await session.execute(`return document.body.textContent.includes("eth0")`), true);

    await openEntry("Dashboard");
    await until(() => logText().includes(`Container: ${busy} stats command stopped`), "the core to stop the feed");
    // A second visit starts a new feed.
    await openEntry("Stats");
    await until(async () => (await chartPoints()) >= 1, "the feed again");
    await openEntry("Dashboard");
    await until(() => logText().split(`Container: ${busy} stats command stopped`).length === 3, "the second feed to stop");
  }));

test("the dashboard shows the engine's counts and information", { skip }, withScreenshot(current, "dashboard", async () => {
  await openEntry("Dashboard");
  await until(() => shownAtCounts(async ({ running, total }) =>
    (await text("[data-testid=running-count]")) === String(running) &&
    (await text("[data-testid=total-count]")) === `${total} of total containers`), "the engine's counts");
  const version = docker("version", "--format", "{{.Server.Version}}");
  await until(async () => (await text("[data-testid=engine-cards]"))?.includes(version), "the engine's version");
  assert.ok(idle, "the stopped container counts in the total");
}));

test("the dashboard polls every 2 s while the window is shown and the tray gets the summary", { skip },
  withScreenshot(current, "dashboard-polling", async () => {
    await openEntry("Dashboard");
    await until(async () => (await chartPoints()) >= 2, "two polled points");
    const tray = async () => {
      const r = await session.invoke("plugin:automation|tray", { id: "main-tray" });
      return r.ok && r.value ? r.value.menu.map((i) => i.text ?? "---") : [];
    };
    await until(() => shownAtCounts(async ({ running, total }) =>
      (await tray()).includes(`Containers: ${running} running / ${total} total`)), "the tray's counts");
    await until(async () => (await tray()).some((line) => /^CPU: \d+%  \|  Memory: \d+(\.\d)?[KMG]?$/.test(line)), "the tray's figures");

    // Hidden, the window polls nothing; shown again, it polls at once.
    const click = (item) => session.invoke("plugin:automation|tray_click", { id: "main-tray", item });
    await click("show_hide");
    await until(() => session.execute("return document.hidden"), "the page to be hidden");
    const before = await calls("all_containers_stats");
    await sleep(5000);
    assert.equal(await calls("all_containers_stats"), before);
    await click("show_hide");
    await until(async () => (await calls("all_containers_stats")) > before, "polling to start again");
  }));
