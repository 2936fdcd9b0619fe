// The container list and inspect pages in the real window against the private dockerd:
// what the engine holds is listed, and the row menu, its dialogs and batch mode change
// the engine itself.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { withScreenshot } from "./webdriver.mjs";
import { click, closeOnEngine, docker, element, engineSocket, engineState, rowStatuses, startOnEngine, testImage, typeInto, until, X } from "./engine-window.mjs";

const LABEL = `tarnowick.e2e.containers=${process.pid}`;
const skip = engineSocket ? false : "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers and source their env";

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

async function openRowMenu(name) {
  await click(session, X.rowMenu(name));
  await element(session, "//*[@role='menu']");
}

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
    if (ids.length) await docker("rm", "-fv", ...ids);
    await docker("volume", "rm", "-f", "twke2e-data").catch(() => {});
  });

  test("lists the engine's running containers, and stopped ones with Show All", withScreenshot(current, "containers-list", async () => {
    await element(session, X.row("twke2e-web"));
    assert.equal((await rowStatuses(session))["twke2e-idle"], undefined, "created containers wait for Show All");
    await click(session, "//label[normalize-space()='Show All']");
    await element(session, X.row("twke2e-idle"));
    assert.match((await rowStatuses(session))["twke2e-idle"], /^Created$/);
    assert.match((await rowStatuses(session))["twke2e-web"], /^Up /);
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

  test("batch mode stops several containers at once", withScreenshot(current, "containers-batch", async () => {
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
    await click(session, X.labelled("Batch Mode"));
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
});
