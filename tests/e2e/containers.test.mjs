// The container list and inspect pages in the real window against the private dockerd:
// what the engine holds is listed, and the row menu, its dialogs and batch mode change
// the engine itself.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { withScreenshot } from "./webdriver.mjs";
import { readFileSync } from "node:fs";
import path from "node:path";
import { click, closeOnEngine, docker, drag, element, engineSocket, engineState, restartOnEngine, rowStatuses, startOnEngine, testImage, typeInto, until, X } from "./engine-window.mjs";

const LABEL = `tarnowick.e2e.containers=${process.pid}`;
const skip = engineSocket ? false : "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers and source their env";
const registry = process.env.TARNOWICK_TEST_REGISTRY;
const upgradeRepo = `${registry}/twke2e-up-${process.pid}`;
const commitImage = `twke2e-commit-${process.pid}`;

// Containers of this run; SIGKILL stops them at once.
const create = (name, ...args) => docker("create", "--name", name, "--label", LABEL, "--stop-signal", "SIGKILL", ...args, testImage, "sleep", "3600");
const runDetached = (name, ...args) => docker("run", "-d", "--name", name, "--label", LABEL, "--stop-signal", "SIGKILL", ...args, testImage, "sleep", "3600");

let session;
const current = () => session;

async function refresh() {
  await click(session, X.button("Refresh"));
  await session.waitFor("return ![...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Refresh')?.disabled");
}

/** Refreshes until the row of `name` shows a status matching the pattern (or is gone, for null). */
async function rowShows(name, pattern) {
  return until(async () => {
    await refresh();
    const status = (await rowStatuses(session))[name];
    return pattern === null ? status === undefined : pattern.test(status ?? "");
  }, `the row of ${name} to show ${pattern}`);
}

/** Waits until the element has kept its place for a moment (a bar above it may still be folding away). */
async function resting(xpath) {
  const place = () => session.execute(`const r = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue?.getBoundingClientRect(); return r ? r.x + "," + r.y : null;`, [xpath]);
  let last = null;
  await until(async () => {
    const now = await place();
    const still = now !== null && now === last;
    last = now;
    if (!still) await new Promise((r) => setTimeout(r, 100));
    return still;
  }, `${xpath} to keep its place`);
}

async function openRowMenu(name) {
  // A menu opened under a moving pointer would take the release as a choice.
  await resting(X.rowMenu(name));
  await click(session, X.rowMenu(name));
  await element(session, "//*[@role='menu']");
}

const showAll = () => session.execute("return document.getElementById('container-show-all')?.getAttribute('aria-checked') === 'true'");
const SEARCH = "//input[@placeholder='Search by name, image, ID, status or port...']";
const startedAt = async (name) => (await docker("inspect", "--format", "{{.State.StartedAt}}", name)).trim();
const menuMore = "//*[@role='menuitem' and normalize-space()='More']";
/** A check box of a dialog by the label beside it. */
const box = (label, role) => X.inDialog(`//button[@role='checkbox' and following-sibling::label[normalize-space()='${label}']]`, role);

/** The text of the first toast that holds `text`, once one does. */
function toast(text) {
  return session.waitFor(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent).find((t) => t.includes(${JSON.stringify(text)}))`);
}

describe("containers page", { skip }, () => {
  before(async () => {
    await runDetached("twke2e-web", "-e", "GREETING=hello=world", "--label", "tier=frontend", "-v", "twke2e-data:/data");
    await create("twke2e-idle");
    session = await startOnEngine();
    await click(session, X.button("Container"));
    await element(session, "//h1[normalize-space()='Containers']");
  });

  after(async () => {
    await closeOnEngine(session);
    const ids = (await docker("ps", "-aq", "--filter", `label=${LABEL}`)).split("\n").filter(Boolean);
    // The clone carries the labels too, so it may be in both lists.
    const clones = (await docker("ps", "-aq", "--filter", "name=^twke2e-web-clone$")).split("\n").filter(Boolean);
    if (ids.length || clones.length) await docker("rm", "-fv", ...new Set([...ids, ...clones]));
    await docker("volume", "rm", "-f", "twke2e-data").catch(() => {});
    for (const image of [`${commitImage}:latest`, `${upgradeRepo}:v1`]) await docker("rmi", "-f", image).catch(() => {});
  });

  test("lists the engine's running containers, and stopped ones with Show All", withScreenshot(current, "containers-list", async () => {
    await element(session, X.row("twke2e-web"));
    assert.equal((await rowStatuses(session))["twke2e-idle"], undefined, "created containers wait for Show All");
    await click(session, "//label[normalize-space()='Show All']");
    await element(session, X.row("twke2e-idle"));
    assert.match((await rowStatuses(session))["twke2e-idle"], /^Created$/);
    assert.match((await rowStatuses(session))["twke2e-web"], /^Up /);
  }));

  test("the list follows the engine without a refresh", withScreenshot(current, "containers-follow", async () => {
    await runDetached("twke2e-follow");
    await until(async () => /^Up /.test((await rowStatuses(session))["twke2e-follow"] ?? ""), "the row of a container started outside to appear");
    await docker("stop", "twke2e-follow");
    await until(async () => /^Exited/.test((await rowStatuses(session))["twke2e-follow"] ?? ""), "the row to show the container stopped");
    await docker("rm", "twke2e-follow");
    await until(async () => (await rowStatuses(session))["twke2e-follow"] === undefined, "the row of the removed container to go");
  }));

  test("searching looks through stopped containers too, and clearing it lists the running ones again", withScreenshot(current, "containers-search", async () => {
    await click(session, "//label[normalize-space()='Show All']");
    await until(async () => !(await showAll()) && (await rowStatuses(session))["twke2e-idle"] === undefined, "Show All to go off");
    await typeInto(session, SEARCH, "E2E-IDLE");
    await element(session, X.row("twke2e-idle"));
    assert.equal(await showAll(), true, "a search turns Show All on");
    assert.equal((await rowStatuses(session))["twke2e-web"], undefined, "rows that do not match are hidden");
    await click(session, X.labelled("Clear search"));
    await until(async () => !(await showAll()) && (await rowStatuses(session))["twke2e-idle"] === undefined, "Show All to go off with the search");
    await element(session, X.row("twke2e-web"));
    await click(session, "//label[normalize-space()='Show All']");
    await element(session, X.row("twke2e-idle"));
  }));

  test("the row menu starts, pauses, resumes and stops a real container", withScreenshot(current, "containers-lifecycle", async () => {
    await openRowMenu("twke2e-idle");
    await click(session, X.menuItem("Start"));
    await toast("Container started");
    await until(async () => (await engineState("twke2e-idle"))?.state === "running", "the engine to run twke2e-idle");

    await rowShows("twke2e-idle", /^Up /);
    await openRowMenu("twke2e-idle");
    await click(session, X.menuItem("Pause"));
    await toast("Container paused");
    await until(async () => (await engineState("twke2e-idle"))?.state === "paused", "the engine to pause twke2e-idle");

    await rowShows("twke2e-idle", /Paused/);
    await openRowMenu("twke2e-idle");
    await click(session, X.menuItem("Unpause"));
    await toast("Container resumed");
    await until(async () => (await engineState("twke2e-idle"))?.state === "running", "the engine to resume twke2e-idle");

    await rowShows("twke2e-idle", /^Up [^(]*$/);
    await openRowMenu("twke2e-idle");
    await click(session, X.menuItem("Stop"));
    await typeInto(session, X.inDialog("//input[@id='container-timeout']"), "1");
    await click(session, X.inDialog("//button[normalize-space()='Stop']"));
    await until(async () => (await engineState("twke2e-idle"))?.state === "exited", "the engine to stop twke2e-idle");
  }));

  test("the row menu restarts a running container", withScreenshot(current, "containers-restart", async () => {
    const before = await startedAt("twke2e-web");
    await openRowMenu("twke2e-web");
    await click(session, X.menuItem("Restart"));
    await element(session, X.inDialog("//*[normalize-space()='Restart Container']"));
    await typeInto(session, X.inDialog("//input[@id='container-timeout']"), "0");
    await click(session, X.inDialog("//button[normalize-space()='Restart']"));
    await until(async () => (await startedAt("twke2e-web")) !== before && (await engineState("twke2e-web"))?.state === "running", "the engine to restart twke2e-web");
  }));

  test("renaming reaches the engine and the list", withScreenshot(current, "containers-rename", async () => {
    await rowShows("twke2e-idle", /^Exited/);
    await openRowMenu("twke2e-idle");
    await click(session, X.menuItem("Rename"));
    await typeInto(session, X.inDialog("//input[@id='container-rename-name']"), "twke2e-web");
    await click(session, X.inDialog("//button[normalize-space()='Update']"));
    await toast("already in use");
    await element(session, X.dialog());

    await typeInto(session, X.inDialog("//input[@id='container-rename-name']"), "twke2e-renamed");
    await click(session, X.inDialog("//button[normalize-space()='Update']"));
    await toast("Container renamed successfully");
    assert.equal((await engineState("twke2e-renamed"))?.state, "exited");
    assert.equal(await engineState("twke2e-idle"), null);
    await element(session, X.row("twke2e-renamed"));
  }));

  test("removing a running container without force shows the engine's refusal; with force it goes", withScreenshot(current, "containers-remove", async () => {
    await openRowMenu("twke2e-web");
    await click(session, X.menuItem("Delete"));
    await element(session, X.inDialog("//*[contains(., 'Are you sure to remove the container')]", "alertdialog"));
    await click(session, X.inDialog("//button[normalize-space()='Remove']", "alertdialog"));
    const refusal = await toast("Failed to remove container");
    // The engine's own words, which differ between engine versions.
    assert.match(refusal, /Docker responded with status code 409: .*(running container|container is running)/);
    assert.equal((await engineState("twke2e-web"))?.state, "running");

    await openRowMenu("twke2e-renamed");
    await click(session, X.menuItem("Delete"));
    await click(session, X.inDialog("//button[@role='checkbox' and following-sibling::label[normalize-space()='Force (kill if running)']]", "alertdialog"));
    await click(session, X.inDialog("//button[normalize-space()='Remove']", "alertdialog"));
    await toast("Container removed successfully");
    await until(async () => (await engineState("twke2e-renamed")) === null, "the engine to remove twke2e-renamed");
    await until(async () => (await rowStatuses(session))["twke2e-renamed"] === undefined, "the row of twke2e-renamed to go");
  }));

  test("batch mode stops, restarts and deletes several containers at once", withScreenshot(current, "containers-batch", async () => {
    const names = ["twke2e-b1", "twke2e-b2", "twke2e-b3"];
    for (const name of names) await runDetached(name);
    for (const name of names) await rowShows(name, /^Up /);
    await click(session, X.labelled("Batch Mode"));
    for (const name of names) await click(session, X.rowSelect(name));
    await element(session, X.text("Selected 3 containers"));
    await click(session, "//button[normalize-space()='Stop' and not(ancestor::*[@role='alertdialog'])]");
    await element(session, X.inDialog("//*[normalize-space()='You are about to stop the following 3 containers:']", "alertdialog"));
    await typeInto(session, X.inDialog("//input[@type='number']", "alertdialog"), "0");
    await click(session, X.inDialog("//button[normalize-space()='Stop']", "alertdialog"));
    await toast("Stopped 3 containers.");
    for (const name of names) assert.equal((await engineState(name))?.state, "exited", name);
    await element(session, X.text("Selected 0 containers"));

    for (const name of names) await click(session, X.rowSelect(name));
    await click(session, "//button[normalize-space()='Restart' and not(ancestor::*[@role='alertdialog'])]");
    await element(session, X.inDialog("//*[normalize-space()='You are about to restart the following 3 containers:']", "alertdialog"));
    await click(session, X.inDialog("//button[normalize-space()='Restart']", "alertdialog"));
    await toast("Restarted 3 containers.");
    for (const name of names) assert.equal((await engineState(name))?.state, "running", name);

    for (const name of names) await rowShows(name, /^Up /);
    for (const name of names) await click(session, X.rowSelect(name));
    await click(session, "//button[normalize-space()='Delete' and not(ancestor::*[@role='alertdialog'])]");
    await element(session, X.inDialog("//*[normalize-space()='You are about to delete the following 3 containers:']", "alertdialog"));
    // Running, so only a forced removal succeeds.
    await click(session, box("All Selected", "alertdialog"));
    await click(session, X.inDialog("//button[normalize-space()='Delete']", "alertdialog"));
    await toast("Deleted 3 containers.");
    for (const name of names) assert.equal(await engineState(name), null, name);
    for (const name of names) await until(async () => (await rowStatuses(session))[name] === undefined, `the row of ${name} to go`);
    await click(session, X.labelled("Batch Mode"));
  }));

  test("commit and clone from the row menu make an image and a container like the one chosen", withScreenshot(current, "containers-commit-clone", async () => {
    await openRowMenu("twke2e-web");
    await click(session, menuMore);
    await click(session, X.menuItem("Commit"));
    await element(session, X.inDialog("//p[normalize-space()='twke2e-web']"));
    await typeInto(session, X.inDialog("//input[@placeholder='myapp']"), commitImage);
    await click(session, X.inDialog("//button[normalize-space()='Commit']"));
    await toast("Container committed as new image");
    const committed = JSON.parse(await docker("image", "inspect", `${commitImage}:latest`))[0];
    assert.ok(committed.Config.Env.includes("GREETING=hello=world"), JSON.stringify(committed.Config.Env));

    await openRowMenu("twke2e-web");
    await click(session, menuMore);
    await click(session, X.menuItem("Clone"));
    const name = "//label[starts-with(normalize-space(), 'Container Name')]/following::input[1]";
    await session.waitFor(`return document.evaluate(${JSON.stringify(X.inDialog(name))}, document, null, 9, null).singleNodeValue?.value === 'twke2e-web-clone'`);
    await click(session, X.inDialog("//button[normalize-space()='Create Container']"));
    await toast("Container created");
    const clone = JSON.parse(await docker("inspect", "twke2e-web-clone"))[0];
    assert.equal(clone.State.Status, "created");
    assert.equal(clone.Config.Image, testImage);
    assert.ok(clone.Config.Env.includes("GREETING=hello=world"), JSON.stringify(clone.Config.Env));
    assert.deepEqual(clone.HostConfig.Binds, ["twke2e-data:/data"]);
    assert.equal(clone.Config.Labels.tier, "frontend");
  }));

  test("the grouped view shows a compose project from its labels", withScreenshot(current, "containers-grouped", async () => {
    await runDetached("twke2e-shop-web-1", "--label", "com.docker.compose.project=twke2e-shop", "--label", "com.docker.compose.service=web");
    await create("twke2e-shop-db-1", "--label", "com.docker.compose.project=twke2e-shop", "--label", "com.docker.compose.service=db");
    await refresh();
    await click(session, X.button("Grouped by Compose"));
    const card = "//*[@role='button' and @aria-expanded][.//*[normalize-space()='twke2e-shop']]";
    await element(session, `${card}[.//*[normalize-space()='1/2 services running']][.//*[normalize-space()='Partial']]`);
    await element(session, "//*[@role='button' and @aria-expanded][.//*[normalize-space()='Standalone Containers']]");
    await click(session, card);
    await element(session, X.row("twke2e-shop-web-1"));
    await element(session, X.row("twke2e-shop-db-1"));
    // Started outside the window, the project's card follows without a refresh.
    await docker("start", "twke2e-shop-db-1");
    await element(session, `${card}[.//*[normalize-space()='2/2 services running']][.//*[normalize-space()='Running']]`);
    await click(session, X.button("List View"));
  }));

  test("the inspect page shows the container's environment, labels and mounts", withScreenshot(current, "containers-inspect", async () => {
    await openRowMenu("twke2e-web");
    await click(session, "//*[@role='menuitem' and normalize-space()='More']");
    await click(session, X.menuItem("Inspect"));
    await element(session, "//h1[normalize-space()='Inspect']");
    await element(session, "//span[normalize-space()='twke2e-web']");
    const section = (title) => `//section[.//h3[normalize-space()='${title}']]`;
    await element(session, `${section("Environment Variables")}//tr[td[1][normalize-space()='GREETING'] and td[2][normalize-space()='hello=world']]`);
    await element(session, `${section("Labels")}//tr[td[1][normalize-space()='tier'] and td[2][normalize-space()='frontend']]`);
    await element(session, `${section("Mounts")}//tr[td[1][normalize-space()='Volume'] and td[2][normalize-space()='twke2e-data'] and td[3][normalize-space()='/data']]`);
    await element(session, `${section("Command")}//pre[normalize-space()='sleep 3600']`);
    const id = (await engineState("twke2e-web")).id;
    await element(session, `//*[normalize-space()='${id.slice(0, 12)}']`);
  }));

  test("the row menu checks for a newer image, upgrades to it and rolls back", { skip: registry ? false : "TARNOWICK_TEST_REGISTRY is not set" }, withScreenshot(current, "containers-upgrade", async () => {
    await click(session, X.button("Container"));
    await docker("tag", testImage, `${upgradeRepo}:v1`);
    await docker("push", `${upgradeRepo}:v1`);
    // The registry gets a newer image under the same tag; the engine keeps the old one under it.
    await docker("run", "--name", "twke2e-up-build", "--label", LABEL, testImage, "sh", "-c", `echo ${process.pid} > /version`);
    await docker("commit", "twke2e-up-build", `${upgradeRepo}:v1`);
    await docker("rm", "twke2e-up-build");
    await docker("push", `${upgradeRepo}:v1`);
    const newer = await docker("image", "inspect", "--format", "{{.Id}}", `${upgradeRepo}:v1`);
    await docker("tag", testImage, `${upgradeRepo}:v1`);
    await docker("rmi", newer);
    await docker("run", "-d", "--name", "twke2e-up", "--label", LABEL, "--stop-signal", "SIGKILL", "-e", "KEPT=1", `${upgradeRepo}:v1`, "sleep", "3600");
    const before = await engineState("twke2e-up");

    await rowShows("twke2e-up", /^Up /);
    await openRowMenu("twke2e-up");
    await click(session, X.menuItem("Check for Update"));
    await click(session, `${X.row("twke2e-up")}//*[@data-slot='badge' and normalize-space()='Update Available']`);
    await element(session, X.inDialog("//*[normalize-space()='Upgrade twke2e-up to the latest version of its image']"));
    await click(session, X.inDialog("//button[normalize-space()='Upgrade']"));
    await element(session, X.inDialog("//*[normalize-space()='Container has been upgraded successfully']"), { timeoutMs: 60000 });
    await click(session, X.inDialog("//button[normalize-space()='Close']"));
    const upgraded = JSON.parse(await docker("inspect", "twke2e-up"))[0];
    assert.notEqual(upgraded.Id, before.id);
    assert.equal(upgraded.Image, newer);
    assert.ok(upgraded.Config.Env.includes("KEPT=1"));
    assert.match((await engineState(before.id)).name, /^twke2e-up-bak-\d{14}$/, "the old container is kept as the backup");

    await until(async () => {
      await openRowMenu("twke2e-up");
      const offered = await session.execute("return [...document.querySelectorAll('[role=menuitem]')].some((i) => i.textContent.trim() === 'Rollback')");
      if (!offered) await session.keys("\uE00C");
      return offered;
    }, "the row menu to offer Rollback");
    await click(session, X.menuItem("Rollback"));
    await element(session, X.inDialog("//*[normalize-space()='Rollback Container']", "alertdialog"));
    await click(session, X.inDialog("//button[normalize-space()='Rollback']", "alertdialog"));
    await toast("Container restored from backup");
    const restored = await engineState("twke2e-up");
    assert.equal(restored.id, before.id);
    assert.equal(restored.state, "running");
    assert.equal(await engineState(upgraded.Id), null, "the upgraded container is gone");
  }));

  test("column widths survive a restart", withScreenshot(current, "containers-widths", async () => {
    const header = "//th[.//*[normalize-space()='Image']]";
    // null while the page shows no such header (the table is still being drawn).
    const width = () => session.execute(`const th = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue; return th ? Math.round(th.getBoundingClientRect().width) : null;`, [header]);
    const before = await until(width, "the Image header");
    // The handle straddles the column's edge; its right half lies under the next column.
    await drag(session, `${header}//*[@role='separator']`, 90, { x: 4 });
    await until(async () => (await width()) >= before + 80, "the Image column to widen");
    const widened = await width();
    const stored = () => JSON.parse(readFileSync(path.join(session.profile.appData, "persist.json"), "utf8")).persist.tableColumnSizing?.container?.Image;
    await until(() => stored() >= 280, "the width to be saved");

    session = await restartOnEngine(session);
    await click(session, X.button("Container"));
    await element(session, X.row("twke2e-web"));
    await element(session, header);
    assert.equal(await width(), widened);
  }));
});
