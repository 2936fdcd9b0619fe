// Engine events, disk usage and the connection test through the real window, against
// the private dockerd of the test peers: the application's local engine is that
// dockerd (see `engineSocket` of Session.start).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { spawn } from "node:child_process";
import { existsSync, openSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { makeProfile, repoRoot, run, Session, sleep, withScreenshot } from "./webdriver.mjs";

const SOCK = process.env.TARNOWICK_TEST_DOCKER_SOCK;
const HOST = process.env.TARNOWICK_TEST_DOCKER_HOST;
const IMAGE = process.env.TARNOWICK_TEST_IMAGE ?? "tarnowick-test:latest";
const skip = !SOCK || !HOST ? "needs the test peers' dockerd (source the env of scripts/peers/start)" : false;
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const tag = Math.random().toString(36).slice(2, 8);

let session;
let profile;
const created = [];
const current = () => session;

const docker = (...args) =>
  new Promise((resolve, reject) =>
    execFile("docker", ["-H", HOST, ...args], { timeout: 60000 }, (error, stdout, stderr) =>
      error ? reject(new Error(`docker ${args.join(" ")}: ${stderr || error.message}`)) : resolve(stdout.trim())));

// The engine's own figures, straight from its API. An engine computes one disk usage at a
// time and refuses a second meanwhile (a window's page may be asking): that is asked again.
async function engine(route, socket = SOCK) {
  for (let attempt = 0; ; attempt++) {
    const answer = await new Promise((resolve, reject) =>
      execFile("curl", ["-sS", "--unix-socket", socket, `http://docker${route}`], (error, stdout) => (error ? reject(error) : resolve(JSON.parse(stdout)))));
    if (!answer?.message || attempt === 50) return answer;
    await new Promise((r) => setTimeout(r, 200));
  }
}

function formatBytes(bytes) {
  if (!(bytes > 0)) return "0 B";
  const units = ["B", "KB", "MB", "GB", "TB"];
  let i = 0;
  while (bytes >= 1024 && i < units.length - 1) (bytes /= 1024), i++;
  return `${Number(bytes.toFixed(2))} ${units[i]}`;
}

async function find(xpath, { timeoutMs = 15000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const found = await session.request("POST", `/session/${session.id}/element`, { using: "xpath", value: xpath });
      return found[ELEMENT];
    } catch (error) {
      if (Date.now() > deadline) throw new Error(`no element ${xpath}: ${error.message}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}
// A real pointer click; an element still sliding or fading in is tried again.
async function click(xpath, { timeoutMs = 15000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await session.request("POST", `/session/${session.id}/element/${await find(xpath)}/click`, {});
    } catch (error) {
      if (!/not interactable|stale element/.test(error.message) || Date.now() > deadline) throw error;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}
// Replaces the field's text by typing. Clearing alone tells the page nothing, so an
// empty text is typed as a blank and erased again.
async function typeInto(xpath, text) {
  const id = await find(xpath);
  await session.request("POST", `/session/${session.id}/element/${id}/clear`, {});
  await session.request("POST", `/session/${session.id}/element/${id}/value`, { text: text || " \uE003" });
}
const button = (label) => `//button[normalize-space()=${JSON.stringify(label)}]`;
const menuButton = (label) => `//button[@aria-haspopup="menu" and normalize-space()=${JSON.stringify(label)}]`;
const text = (t) => `//*[normalize-space()=${JSON.stringify(t)}]`;
const waitText = (t, options) => find(text(t), options);

const TITLES = { "/events": "Events", "/storage": "Storage", "/settings": "Settings" };
// The router follows the address the way the sidebar's entries change it; the new
// page has replaced the old one once its heading shows.
async function goTo(route) {
  await session.execute(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate")); return true;`, [route]);
  await session.waitFor(`return location.pathname === ${JSON.stringify(route)} && document.querySelector("h1")?.textContent === ${JSON.stringify(TITLES[route])}`);
}

const rowNames = () => session.execute(`return [...document.querySelectorAll("[data-event-row]")].map((r) => [r.querySelector("[data-name]").textContent, r.querySelector("[data-action]").textContent]);`);
const waitRow = (name, action, options) =>
  session.waitFor(`return [...document.querySelectorAll("[data-event-row]")].some((r) => r.querySelector("[data-name]").textContent === ${JSON.stringify(name)} && r.querySelector("[data-action]").textContent === ${JSON.stringify(action)});`, options);

async function until(check, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(value)})`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

// A dockerd of a test's own (scripts/peers/start with PEERS=docker), which the test may
// stop and start again with the same command line; scripts/peers/stop ends it.
class OwnEngine {
  static async start() {
    const r = await run(path.join(repoRoot, "scripts/peers/start"), [], { env: { ...process.env, PEERS: "docker" }, timeout: 180000 });
    if (r.code !== 0) throw new Error(`scripts/peers/start: ${r.stderr || r.stdout}`);
    return new OwnEngine(r.stdout.trim().split("\n").at(-1));
  }
  constructor(dir) {
    this.dir = dir;
    this.socket = path.join(dir, "docker.sock");
  }
  docker(...args) {
    return run("docker", ["-H", `unix://${this.socket}`, ...args], { timeout: 60000 });
  }
  #pidFile = () => path.join(this.dir, "pids", "docker.pid");
  async stopEngine() {
    const pid = Number(readFileSync(this.#pidFile(), "utf8").split(" ")[0]);
    this.commandLine = readFileSync(`/proc/${pid}/cmdline`, "latin1").split("\0").filter(Boolean);
    process.kill(pid, "SIGTERM");
    await until(() => !alive(pid), "dockerd to stop", 30000);
  }
  async startEngine() {
    const log = openSync(path.join(this.dir, "log", "docker.log"), "a");
    const [program, ...args] = this.commandLine;
    const child = spawn(program, args, { detached: true, stdio: ["ignore", log, log] });
    child.unref();
    // The stop script finds the peer by this record: "pid starttime".
    writeFileSync(this.#pidFile(), `${child.pid} ${startTime(child.pid)}\n`);
    await until(async () => (await this.docker("version")).code === 0, "dockerd to answer again", 60000);
  }
  async close() {
    await run(path.join(repoRoot, "scripts/peers/stop"), [this.dir], { timeout: 120000 });
  }
}

function procStat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "latin1");
    return text.slice(text.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
}
const alive = (pid) => (procStat(pid)?.[0] ?? "Z") !== "Z";
const startTime = (pid) => procStat(pid)?.[19] ?? "0";

// A dockerd of the file's own, started when a test first needs it: what the storage page
// counts and prunes, and the engine the restart test stops, are then no other test's.
let own;
const ownEngine = async () => (own ??= await OwnEngine.start());

// Runs `body(engine)` with a window of its own on the file's own engine as the session
// (screenshots then show that window, `shot` when it fails); the main window comes back after.
async function onOwnEngine(shot, body) {
  const engine = await ownEngine();
  const main = session;
  try {
    session = await Session.start({ profile: makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en" } }) }), engineSocket: engine.socket });
    await session.settle();
    await body(engine);
  } catch (error) {
    if (session !== main) await session.screenshot(shot).catch(() => {});
    throw error;
  } finally {
    const mine = session;
    session = main;
    if (mine !== main) await mine?.close();
  }
}

// Container counts of the shared engine, which other tests change at any time: a
// figure is compared with two readings of the engine around it that agree.
const engineCounts = async () => ({
  running: (await docker("ps", "-q")).split("\n").filter(Boolean).length,
  total: (await docker("ps", "-aq")).split("\n").filter(Boolean).length,
});
async function matchesEngineCounts(read) {
  const before = await engineCounts();
  const shown = await read();
  const after = await engineCounts();
  return before.running === after.running && before.total === after.total &&
    shown?.running === after.running && shown?.total === after.total;
}

const monitorStatus = () => session.execute(`return window.__TARNOWICK_AUTOMATION__.app.getState().connectionStatus.status;`);

before(async () => {
  if (skip) return;
  profile = makeProfile({ "persist.json": JSON.stringify({ persist: { language: "en" } }) });
  session = await Session.start({ profile, engineSocket: SOCK });
  await session.settle();
});

after(async () => {
  if (created.length) await docker("rm", "-f", ...created).catch(() => {});
  await session?.close();
  await own?.close();
});

test("from the start the monitor refreshes the lists, notifies and stores while another page is open", { skip }, withScreenshot(current, "events-live", async () => {
  const web = `twk-ev-${tag}`;
  const failing = `twk-fail-${tag}`;
  created.push(web, failing);
  await goTo("/storage");
  await until(async () => (await monitorStatus()) === "connected", "the monitor of the start");
  await run("dunstctl", ["history-clear"], { env: profile.env });
  // Notes the commands the page sends from now on.
  await session.execute(`const shell = window.__TARNOWICK_INTERNALS__;
    const send = shell.invoke.bind(shell);
    window.__sent = [];
    shell.invoke = (cmd, args, options) => (__sent.push(cmd), send(cmd, args, options));
    return true;`);

  await docker("run", "-d", "--name", web, IMAGE, "sleep", "600");
  // The container list was fetched again and the tray data sent after it; the dashboard
  // counts were fetched again too.
  await session.waitFor(`const list = window.__TARNOWICK_AUTOMATION__.app.getState().containers;
    const listed = __sent.indexOf("list_container");
    return list.some((c) => c.Names?.includes(${JSON.stringify(web)}) && c.State === "running") &&
      listed >= 0 && __sent.indexOf("update_tray_menu", listed) > listed;`);
  await until(() => matchesEngineCounts(() => session.execute(`return window.__TARNOWICK_AUTOMATION__.app.getState().containerStats;`)),
    "the dashboard counts to be the engine's");

  // A container that exits with an error raises a desktop notification.
  await docker("run", "--name", failing, IMAGE, "sh", "-c", "exit 3").catch(() => {});
  const summaries = await until(async () => {
    await run("dunstctl", ["close-all"], { env: profile.env });
    const history = JSON.parse((await run("dunstctl", ["history"], { env: profile.env })).stdout || "{}");
    const seen = (history.data?.[0] ?? []).map((n) => `${n.summary.data}: ${n.body.data}`);
    return seen.includes(`Container Stopped: ${failing} exited with code 3`) && seen;
  }, "the desktop notification");
  assert.equal(summaries.filter((s) => s.includes(failing)).length, 1, JSON.stringify(summaries));

  // What arrived meanwhile is listed on the events page.
  await goTo("/events");
  await waitRow(web, "start");
  await waitRow(failing, "die");

  // The core stores every event; its batch reaches the disk within seconds.
  await until(async () => {
    const page = await session.invoke("load_historical_events", { options: { eventType: "container", action: "start" } });
    return page.ok && page.value.events.some((e) => e.Actor?.Attributes?.name === web);
  }, "the stored start event");
  const file = path.join(profile.appData, "events", "events_LOCALHOST.jsonl");
  assert.ok(readFileSync(file, "utf8").includes(`"name":"${web}"`));
}));

test("a monitor the core cannot start leaves the page disconnected, and the next visit starts it", { skip }, withScreenshot(current, "events-start-failure", async () => {
  // The monitor of the start goes; a file where the events folder belongs keeps the next
  // one from opening the store. The stored history waits beside it.
  await goTo("/storage");
  await session.execute(`return window.__TARNOWICK_AUTOMATION__.app.getState().stopEventMonitor().then(() => true);`);
  const events = path.join(profile.appData, "events");
  renameSync(events, `${events}.kept`);
  writeFileSync(events, "not a folder");
  // Notes how the core answers the page's start of the monitor.
  await session.execute(`const shell = window.__TARNOWICK_INTERNALS__;
    const send = shell.invoke.bind(shell);
    window.__monitorStarts = [];
    shell.invoke = (cmd, args, options) => {
      const answer = send(cmd, args, options);
      if (cmd === "monitor_events_filtered") answer.then(() => __monitorStarts.push("ok"), (e) => __monitorStarts.push(e.type));
      return answer;
    };
    return true;`);
  await goTo("/events");
  await session.waitFor(`return window.__monitorStarts.includes("IoError") &&
    document.querySelector("[data-testid=connection-status]").textContent.trim() === "Disconnected";`);

  rmSync(events);
  renameSync(`${events}.kept`, events);
  await goTo("/storage");
  await goTo("/events");
  await waitText("Connected");
  assert.deepEqual(await session.execute("return window.__monitorStarts;"), ["IoError", "ok"]);
}));

// On the file's own engine: the prune empties the engine of every stopped container, unused
// network and volume, which on the shared one are other tests' fixtures, and the figures are
// then this test's alone.
test("the storage page shows the engine's figures and prunes a stopped container", { skip }, withScreenshot(current, "storage", () => onOwnEngine("storage-own", async (engineOfOwn) => {
  const name = `twk-storage-${tag}`;
  const made = await engineOfOwn.docker("create", "--name", name, IMAGE, "true");
  assert.equal(made.code, 0, made.stderr);
  await goTo("/storage");
  await find(`//*[@data-testid="usage-total"]`);

  const df = await engine("/system/df", engineOfOwn.socket);
  const images = df.Images ?? [];
  const containers = df.Containers ?? [];
  const total = images.reduce((s, i) => s + i.Size, 0) + containers.reduce((s, c) => s + (c.SizeRw ?? 0), 0) +
    (df.Volumes ?? []).reduce((s, v) => s + Math.max(0, v.UsageData?.Size ?? 0), 0) + (df.BuildCache ?? []).reduce((s, b) => s + b.Size, 0);
  await session.waitFor(`return document.querySelector("[data-testid=usage-total]").textContent === ${JSON.stringify(formatBytes(total))};`);
  await find(`//button[@data-kind="images"]//*[normalize-space()="Images (${images.length})"]`);
  await find(`//button[@data-kind="containers"]//*[normalize-space()="Containers (${containers.length})"]`);
  const repository = images[0].RepoTags?.[0]?.replace(/:[^:]*$/, "") ?? "<none>";
  await find(`//*[@data-testid="table-images"]//td[normalize-space()=${JSON.stringify(repository)}]`);

  await click(`//button[@data-kind="containers" and @aria-pressed]`);
  await find(`//*[@data-testid="table-containers"]//td[normalize-space()="${name}"]`);

  await click(button("System Prune"));
  await click(button("Advanced Options"));
  for (const kind of ["Images", "Networks", "Volumes"]) await click(`//label[normalize-space()="${kind}"]/preceding-sibling::button`);
  await click(button("Prune"));
  await find(`//*[starts-with(normalize-space(), "Reclaimed ")]`, { timeoutMs: 30000 });
  await find(`//*[contains(normalize-space(text()), "container(s)")]`);
  assert.equal((await engineOfOwn.docker("ps", "-aq", "--filter", `name=^${name}$`)).stdout.trim(), "");
  // The page fetched the figures again: the pruned container is gone from its table.
  await session.waitFor(`return !document.querySelector("[data-testid=table-containers]")?.textContent.includes(${JSON.stringify(name)});`);
})));

test("the history page pages back through stored events, searches and filters", { skip }, withScreenshot(current, "events-history", async () => {
  const web = `twk-ev-${tag}`;
  const failing = `twk-fail-${tag}`;
  // Older history in a rotated file, behind the current file's.
  const old = Array.from({ length: 300 }, (_, i) =>
    JSON.stringify({ Type: "container", Action: "start", Actor: { ID: `old${i}`, Attributes: { name: `twk-old-${i}` } }, time: 1600000000 + i }));
  writeFileSync(path.join(profile.appData, "events", "events_LOCALHOST_1600000000000.jsonl"), `${old.join("\n")}\n`);
  // Leaving stops the monitor this page started and empties the list; coming back
  // lists the stored history again, newest first: the shared engine's other events may
  // push this test's own beyond the first page, so they are looked for further down.
  await goTo("/storage");
  await goTo("/events");
  await session.waitFor(`return document.querySelectorAll("[data-event-row]").length > 0;`);
  await session.waitFor(`return !document.querySelector("[data-testid=no-more]");`);
  // Scrolling down pages the rest in, up to the first event ever stored.
  await until(() => session.execute(`const list = document.querySelector("[data-event-row]")?.closest(".overflow-y-auto");
    if (!list) return false;
    list.scrollTop = list.scrollHeight;
    return !!document.querySelector("[data-testid=no-more]") &&
      [...document.querySelectorAll("[data-event-row] [data-name]")].some((n) => n.textContent === "twk-old-0");`), "the oldest stored event at the end of the list", 30000);
  const { history, events } = await session.execute(`const s = window.__TARNOWICK_AUTOMATION__.app.getState(); return { history: s.history, events: s.events.length };`);
  assert.equal(history.hasMore, false);
  assert.ok(history.offset > 200 && events >= 300, JSON.stringify({ history, events }));
  const stored = await session.execute(`return window.__TARNOWICK_AUTOMATION__.app.getState().events
    .filter((e) => e.Actor?.Attributes?.name?.endsWith(${JSON.stringify(tag)})).map((e) => [e.Actor.Attributes.name, e.Action]);`);
  assert.ok(stored.some(([n, a]) => n === web && a === "start") && stored.some(([n, a]) => n === failing && a === "die"), JSON.stringify(stored));

  await typeInto(`//input[@placeholder="Search events..."]`, failing);
  await until(async () => {
    const rows = await rowNames();
    return rows.length > 0 && rows.every(([name]) => name === failing);
  }, "only the searched container's rows");
  await typeInto(`//input[@placeholder="Search events..."]`, "");
  await until(async () => (await rowNames()).some(([name]) => name !== failing), "the other rows to show again");
  // The rest narrowed to this test's own containers, whose rows the filter then sorts.
  await typeInto(`//input[@placeholder="Search events..."]`, tag);
  await waitRow(web, "start");

  await click(`//button[@data-testid="filters"]`);
  await click(`//div[@role="dialog"]//button[normalize-space()="die"]`);
  await click(button("Apply filter"));
  await until(async () => {
    const rows = await rowNames();
    return rows.some(([name]) => name === failing) && rows.every(([, action]) => action === "die");
  }, "only die events");
  await find(`//button[@data-testid="filters"]//*[normalize-space()="1"]`);

  await click(`//button[@data-testid="filters"]`);
  await click(button("Clear filter"));
  await click(button("Apply filter"));
  await waitRow(web, "start");
}));

test("export writes the stored history as JSON and CSV; a failing export says why and changes nothing", { skip }, withScreenshot(current, "events-export", async () => {
  const web = `twk-ev-${tag}`;
  await goTo("/events");
  await waitText("Connected");
  await session.waitFor(`return document.querySelectorAll("[data-event-row]").length > 0;`);
  const exportAs = async (format, target) => {
    // The menu of the previous export has closed (a click while it closes would toggle it).
    await session.waitFor(`return !document.querySelector("[role=menu]");`);
    await session.invoke("plugin:automation|dialog_answer", { paths: [target] });
    await click(menuButton("Export"));
    await click(`//*[@role="menuitem" and normalize-space()="Export ${format}"]`);
  };

  const json = path.join(profile.root, "events.json");
  await exportAs("JSON", json);
  await waitText("Events exported successfully");
  const events = JSON.parse(readFileSync(json, "utf8"));
  assert.ok(events.some((e) => e.Type === "container" && e.Action === "start" && e.Actor?.Attributes?.name === web));

  const csv = path.join(profile.root, "events.csv");
  await exportAs("CSV", csv);
  await until(() => existsSync(csv) && readFileSync(csv, "utf8").includes(web), "the CSV file");
  const lines = readFileSync(csv, "utf8").split("\n");
  assert.equal(lines[0], "time,type,action,actorId,attributes");
  assert.ok(lines.some((l) => l.includes(",container,start,") && l.includes(web)));

  const rowsBefore = (await rowNames()).length;
  const missing = path.join(profile.root, "no-such-folder", "events.csv");
  await exportAs("CSV", missing);
  await waitText("Failed to export events");
  await find(`//*[contains(normalize-space(text()), "No such file or directory")]`);
  assert.equal(existsSync(path.dirname(missing)), false);
  assert.equal((await rowNames()).length, rowsBefore);
}));

test("the storage menu shows the stored history's size and clears it", { skip }, withScreenshot(current, "events-storage", async () => {
  await goTo("/events");
  await waitText("Connected");
  await click(menuButton("Storage"));
  // The store keeps taking the shared engine's events (other tests' too): the summary is
  // compared with two readings of the store around it that agree.
  const figures = (stats) => `${formatBytes(stats.value.fileSize)} (${stats.value.eventCount} events)`;
  await until(async () => {
    const before = figures(await session.invoke("get_event_storage_stats"));
    const shown = await session.execute(`return document.querySelector("[data-testid=storage-summary]")?.textContent ?? null;`);
    const after = figures(await session.invoke("get_event_storage_stats"));
    return before === after && shown === after && !after.includes("(0 events)");
  }, "the storage summary to show the store's figures", 60000);

  // The history of another connection whose key begins with "LOCALHOST" (the local
  // engine reached through an explicit socket) is not this connection's.
  const folder = path.join(profile.appData, "events");
  const other = ["events_LOCALHOST__run_other_sock.jsonl", "events_LOCALHOST__run_other_sock_1700000000000.jsonl"];
  const line = `${JSON.stringify({ Type: "container", Action: "start", Actor: { ID: "other", Attributes: { name: "twk-other" } }, time: 1700000000 })}\n`;
  for (const name of other) writeFileSync(path.join(folder, name), line);

  await click(`//*[@role="menuitem" and normalize-space()="Clear Storage"]`);
  await click(`//*[@role="alertdialog"]//button[normalize-space()="Clear Storage"]`);
  await waitText("Event storage cleared");
  const left = readdirSync(folder).filter((f) => f.startsWith("events_LOCALHOST")).sort();
  assert.deepEqual(left, other);
  // What the store holds now came after the clear (other tests' containers go on making
  // events): nothing of this file's, and the count the stats give is what a read returns.
  const { page, cleared } = await until(async () => {
    const before = await session.invoke("get_event_storage_stats");
    const read = await session.invoke("load_historical_events", { options: { limit: 5000 } });
    const after = await session.invoke("get_event_storage_stats");
    return before.value.eventCount === after.value.eventCount && read.value.totalCount === after.value.eventCount &&
      { page: read.value, cleared: after.value };
  }, "the store's count and its events to agree");
  const names = page.events.map((e) => e.Actor?.Attributes?.name ?? "");
  assert.deepEqual(names.filter((n) => n.endsWith(tag) || n.startsWith("twk-old-") || n === "twk-other"), [], JSON.stringify(names));
  assert.equal(page.hasMore, false);
  assert.equal(page.events.length, cleared.eventCount);
  assert.equal(cleared.fileSize === 0, cleared.eventCount === 0, JSON.stringify(cleared));
  assert.equal(path.basename(cleared.filePath), "events_LOCALHOST.jsonl");
}));

test("the connection test says valid for the private socket and invalid for a bogus path", { skip }, withScreenshot(current, "connection-test", async () => {
  await goTo("/settings");
  await typeInto(`//input[@id="docker-socket-path"]`, SOCK);
  await click(button("Test Connection"));
  await find(`//*[@data-testid="connection-result"]//*[normalize-space()="Connection successful"]`);
  await find(`//*[@data-testid="connection-result"]//*[normalize-space()="Detected runtime: Docker"]`);

  await typeInto(`//input[@id="docker-socket-path"]`, "/nonexistent/docker.sock");
  await session.waitFor(`return !document.querySelector("[data-testid=connection-result]");`);
  await click(button("Test Connection"));
  await find(`//*[@data-testid="connection-result" and normalize-space()="Connection failed"]`);
}));

test("a stopped engine is reported, retried with growing delays and followed again once it is back", { skip }, withScreenshot(current, "events-engine-restart", (t) => onOwnEngine("events-engine-restart-own", async (engine) => {
  await goTo("/events");
  await waitText("Connected");
  // Every status the page receives, with the time it came, and every text of the badge.
  await session.execute(`window.__statuses = [];
    window.__badges = new Set();
    window.__TARNOWICK_AUTOMATION__.app.subscribe((s, before) => {
      if (s.connectionStatus !== before.connectionStatus) __statuses.push({ at: Date.now(), ...s.connectionStatus });
    });
    new MutationObserver(() => {
      const badge = document.querySelector("[data-testid=connection-status]");
      if (badge) __badges.add(badge.textContent.trim());
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    return true;`);
  const statuses = () => session.execute("return window.__statuses;");

  await engine.stopEngine();
  await until(async () => {
    const seen = (await statuses()).map((s) => s.status);
    return seen.filter((s) => s === "reconnecting").length >= 2 && seen.at(-1) === "error";
  }, "two attempts at the stopped engine", 30000);
  await engine.startEngine();
  await until(async () => (await statuses()).at(-1)?.status === "connected", "the monitor to connect again", 60000);

  const seen = await statuses();
  const names = seen.map((s) => s.status);
  t.diagnostic(seen.map((s, i) => `${s.status}${i ? ` +${s.at - seen[i - 1].at}ms` : ""}`).join(", "));
  assert.ok(["disconnected", "error"].includes(names[0]), names.join());
  assert.deepEqual(names.slice(1, 3), ["reconnecting", "error"]);
  assert.deepEqual(names.slice(-2), ["reconnecting", "connected"]);
  assert.ok(seen.filter((s) => s.status === "error").every((s) => s.message), JSON.stringify(seen));
  // Each attempt waits 1 s, 2 s, 4 s, ... after the failure before it.
  let attempt = 0;
  for (let i = 1; i < seen.length; i++) {
    if (seen[i].status !== "reconnecting") continue;
    const delay = Math.min(30, 2 ** attempt++) * 1000;
    const waited = seen[i].at - seen[i - 1].at;
    assert.ok(waited >= delay - 150 && waited < delay + 2500, `attempt ${attempt}: waited ${waited} ms for ${delay} ms`);
  }
  const badges = await session.execute("return [...window.__badges];");
  assert.ok(badges.includes("Reconnecting..."), badges.join(" | "));
  assert.ok(badges.some((b) => b.startsWith("Error: ")), badges.join(" | "));
  assert.ok(badges.includes("Connected"), badges.join(" | "));

  // Events flow again: a container of the restarted engine is listed.
  const name = `twk-back-${tag}`;
  const started = await engine.docker("run", "--name", name, IMAGE, "true");
  assert.equal(started.code, 0, started.stderr);
  await waitRow(name, "die");
})));
