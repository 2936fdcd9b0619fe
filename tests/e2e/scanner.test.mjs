// The vulnerability scanner in the real window, against the release stand-in and the stand-in
// scanner it packs (which reads the test image from the peers' dockerd): Settings → External
// Tools installs through every stage, shows Version and Latest, offers Update once the server's
// release is newer, keeps the DB Repository, removes; the Images page's Scan asks for the
// install when the scanner is missing, scans the test image into counts and a table, and Cancel
// leaves no scanner process.
import assert from "node:assert/strict";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { click, closeOnEngine, DIALOG_HELPERS, engineSocket, startOnEngine, testImage, until, X } from "./engine-window.mjs";
import { run, withScreenshot } from "./webdriver.mjs";

const env = process.env;
const skip = !engineSocket || !env.TARNOWICK_TEST_RELEASES ? "start the peers (docker, releases) and source their env" : false;
const releases = env.TARNOWICK_TEST_RELEASES;
const runs = path.join(os.tmpdir(), `tarnowick-e2e-scanner-runs-${process.pid}`);
const hold = path.join(os.tmpdir(), `tarnowick-e2e-scanner-hold-${process.pid}`);
// The window downloads from the stand-in (honoured under automation only) and the scanner it
// installs records its runs.
Object.assign(env, {
  TARNOWICK_GITHUB_API: releases ?? "",
  TARNOWICK_GITHUB_DOWNLOADS: releases ?? "",
  TARNOWICK_GITHUB_CA: env.TARNOWICK_TEST_CA ?? "",
  TARNOWICK_TRIVY_STANDIN_LOG: runs,
  TARNOWICK_TRIVY_STANDIN_HOLD_FILE: hold,
});

let session;
const current = () => session;
const page = (body, args = []) => session.execute(body, args);
const scannerDir = () => path.join(session.profile.appData, "trivy");
const release = (record) =>
  run("curl", ["-sf", "-o", "/dev/null", "--cacert", env.TARNOWICK_TEST_CA, "-X", "POST", "--data-binary", JSON.stringify(record), `${releases}/_control/repos/aquasecurity/trivy`]);
const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};
const go = (route, heading) =>
  page(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate")); return true;`, [route]).then(() =>
    session.waitFor(`return [...document.querySelectorAll('h1')].some((h) => h.textContent === ${JSON.stringify(heading)})`, { timeoutMs: 30000 }),
  );
// Every message the page's channels receive, for the stages an installation went through.
const RECORD_DELIVERIES = `const internals = window.__TARNOWICK_INTERNALS__;
  if (!window.__e2eDeliveries) {
    window.__e2eDeliveries = [];
    const original = internals.transformCallback.bind(internals);
    internals.transformCallback = (fn, once) => original((p) => { window.__e2eDeliveries.push(p); return fn(p); }, once);
  }
  return true;`;
const stages = () => page("return window.__e2eDeliveries.filter((d) => d.message && d.message.stage).map((d) => d.message.stage);");
const section = "//section[.//h2[normalize-space()='External Tools']]";

before(async () => {
  if (skip) return;
  await release({ tag_name: "v0.58.1", faults: {} });
  session = await startOnEngine({ notificationsEnabled: false });
  await page(DIALOG_HELPERS);
  await page(RECORD_DELIVERIES);
});

after(async () => {
  await closeOnEngine(session);
  if (skip) return;
  await release({ tag_name: "v0.58.1", faults: {} }).catch(() => {});
  rmSync(runs, { force: true });
  rmSync(hold, { force: true });
});

describe("the vulnerability scanner", { skip }, () => {
  test("Settings installs, updates and removes the scanner and keeps the DB Repository", withScreenshot(current, "scanner-settings", async () => {
    await go("/settings", "Settings");
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(`${section}//*[normalize-space()='Trivy is not installed']`)}, document, null, 9, null).singleNodeValue`, { timeoutMs: 30000 });
    await click(session, `${section}${X.button("Install Trivy")}`);
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(`${section}//*[normalize-space()='Version: 0.58.1']`)}, document, null, 9, null).singleNodeValue`, { timeoutMs: 60000 });
    const seen = [...new Set(await stages())];
    assert.deepEqual(seen, ["checksums", "downloading", "verifying", "extracting", "complete"]);
    assert.ok(existsSync(path.join(scannerDir(), "trivy")));
    assert.match(readFileSync(path.join(scannerDir(), "version.json"), "utf8"), /^\{\n  "version": "0\.58\.1",\n  "installed_at": "[^"]+\+00:00"\n\}$/);
    assert.ok(await page(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue !== null`, [`${section}//*[normalize-space()='Latest: 0.58.1']`]));

    await release({ tag_name: "v0.59.0" });
    await click(session, `${section}${X.button("Check Update")}`);
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(`${section}//*[normalize-space()='Update available']`)}, document, null, 9, null).singleNodeValue`, { timeoutMs: 30000 });
    await click(session, `${section}${X.button("Update")}`);
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(`${section}//*[normalize-space()='Version: 0.59.0']`)}, document, null, 9, null).singleNodeValue`, { timeoutMs: 60000 });
    await release({ tag_name: "v0.58.1" });

    await page("const el = document.getElementById('trivy-db-repo'); window.__e2e.set(el, arguments[0]); return true;", ["127.0.0.1:5000/db:2"]);
    const stored = () => JSON.parse(readFileSync(path.join(session.profile.appData, "persist.json"), "utf8")).persist.trivyDbRepository;
    await until(() => stored() === "127.0.0.1:5000/db:2", "the stored repository");
    await page("const el = document.getElementById('trivy-db-repo'); window.__e2e.set(el, ''); return true;");

    await click(session, `${section}${X.button("Remove")}`);
    await session.waitFor(`return !!document.evaluate(${JSON.stringify(`${section}//*[normalize-space()='Trivy is not installed']`)}, document, null, 9, null).singleNodeValue`, { timeoutMs: 30000 });
    assert.ok(!existsSync(scannerDir()));
  }));

  test("Scan installs the missing scanner, scans the test image and cancels without leaving the scanner", withScreenshot(current, "scanner-scan", async () => {
    await go("/image", "Images");
    const menu = `//tbody/tr[.//*[normalize-space()=${JSON.stringify(testImage)}]]//button[@aria-label='open image actions menu']`;
    await click(session, menu);
    await click(session, X.menuItem("Scan"));
    await click(session, X.inDialog(X.button("Install Trivy")), { timeoutMs: 30000 });
    await session.waitFor("return !!document.querySelector('[data-testid=scan-result]')", { timeoutMs: 60000 });
    const tiles = await page(`return ["critical", "high", "medium", "low", "unknown"].map((k) => document.querySelector('[data-testid=tile-' + k + '] div').textContent);`);
    assert.deepEqual(tiles, ["1", "2", "3", "1", "1"]);
    assert.equal(await page("return document.querySelector('[data-testid=scan-count]').textContent"), "8 Vulnerabilities");
    await session.keys("\uE00C");
    await session.waitFor("return !document.querySelector('[role=dialog]')");

    writeFileSync(hold, "60");
    await click(session, menu);
    await click(session, X.menuItem("Scan"));
    await session.waitFor("return !!document.querySelector('[data-testid=scan-progress]')", { timeoutMs: 30000 });
    await until(() => existsSync(runs) && readFileSync(runs, "utf8").trim().split("\n").length >= 2, "the second scanner run");
    const pid = JSON.parse(readFileSync(runs, "utf8").trim().split("\n").at(-1)).pid;
    await session.waitFor("return document.querySelector('[data-testid=scan-task]').textContent.includes('Analyzing')", { timeoutMs: 30000 });
    await click(session, X.inDialog(X.button("Cancel")));
    await session.waitFor("return !document.querySelector('[role=dialog]')");
    await until(() => !alive(pid), "the cancelled scanner to end", 5000);
    rmSync(hold, { force: true });
  }));
});
