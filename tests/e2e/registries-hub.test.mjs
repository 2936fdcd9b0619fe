// Registries and the Docker Hub tab through the real window, on the peers' dockerd, its two
// registries and the stand-ins of the public registry's web API: logins stored protected and
// tested, pushes with progress lines (and a refused one shown as a failure), searches with
// paging and the rate-limit notice, a repository's description rendered inert, and pulls from
// a search row and a tag row whose circle ends in "Pulled".
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { click, closeOnEngine, DIALOG_HELPERS, docker, engineSocket, startOnEngine, testImage, typeInto, until, X } from "./engine-window.mjs";
import { run, withScreenshot } from "./webdriver.mjs";

const env = process.env;
const skip = !engineSocket || !env.TARNOWICK_TEST_HUB_API || !env.TARNOWICK_TEST_AUTH_REGISTRY
  ? "start the peers (docker, registry, hub) and source their env"
  : false;
const registry = env.TARNOWICK_TEST_REGISTRY;
const authRegistry = env.TARNOWICK_TEST_AUTH_REGISTRY;
const tag = `${process.pid}`;
const made = [];

let session;
const current = () => session;
const page = (body, args = []) => session.execute(body, args);
const notices = () => page("return window.__e2e.notices();");
const database = () => path.join(session.profile.appData, "tarnowick.db");

async function rows(sql) {
  const r = await run("sqlite3", ["-cmd", ".timeout 5000", "-json", database(), sql]);
  return r.stdout.trim() ? JSON.parse(r.stdout) : [];
}

async function addCustom(name, url, username, password) {
  await click(session, X.button("Add Registry"));
  await click(session, X.inDialog(`//button[normalize-space()='Custom Registry']`));
  await page("window.__e2e.fill('Name', arguments[0]); window.__e2e.fill('Registry URL', arguments[1]); window.__e2e.fill('Username', arguments[2]); window.__e2e.fill('Password', arguments[3]); return true;", [name, url, username, password]);
  await click(session, X.inDialog(X.button("Save")));
  await until(async () => (await notices()).some((n) => n.includes("Registry saved successfully")), "the saved notice");
  await session.waitFor(`return !!document.querySelector('[data-registry="${name}"]')`);
}

async function testMark(name) {
  await click(session, `//*[@data-registry='${name}']//button[@aria-label='Test Connection']`);
  return session.waitFor(
    `const card = document.querySelector('[data-registry="${name}"]'); return card.querySelector('[aria-label=passed]') ? 'passed' : card.querySelector('[aria-label=failed]') ? 'failed' : false`,
    { timeoutMs: 60000 },
  );
}

before(async () => {
  if (skip) return;
  session = await startOnEngine({ notificationsEnabled: false });
  await page(DIALOG_HELPERS);
  await page(`history.pushState(null, "", "/image"); dispatchEvent(new PopStateEvent("popstate")); return true;`);
  await session.waitFor("return [...document.querySelectorAll('h1')].some((h) => h.textContent === 'Images')", { timeoutMs: 30000 });
});

after(async () => {
  await closeOnEngine(session);
  if (skip) return;
  if (made.length) await docker("rmi", "-f", ...made).catch(() => {});
});

describe("registries and Docker Hub", { skip }, () => {
  test("logins are stored protected and tested against the registries", withScreenshot(current, "registries", async () => {
    await click(session, X.button("Registries"));
    await addCustom("auth", `https://${authRegistry}`, env.TARNOWICK_TEST_AUTH_REGISTRY_USER, env.TARNOWICK_TEST_AUTH_REGISTRY_PASSWORD);
    await addCustom("wrong", `http://${authRegistry}/`, env.TARNOWICK_TEST_AUTH_REGISTRY_USER, "not-the-password");
    await addCustom("open", `https://${registry}`, "", "");
    assert.equal(await testMark("auth"), "passed");
    assert.equal(await testMark("open"), "passed");
    assert.equal(await testMark("wrong"), "failed");
    const stored = await rows("SELECT credential FROM registry_credentials");
    const secret = env.TARNOWICK_TEST_AUTH_REGISTRY_PASSWORD;
    for (const { credential } of stored) {
      assert.ok(!credential.includes(secret));
      assert.ok(!credential.includes(Buffer.from(secret).toString("base64")));
    }
    await page("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
  }));

  test("a push with the stored login shows its lines; a refused one fails and keeps them", withScreenshot(current, "push", async () => {
    const good = `${authRegistry}/twk-e2e-push-${tag}:v1`;
    await docker("tag", testImage, good);
    made.push(good);
    await page("return true;");
    await until(() => page(`return document.body.textContent.includes(${JSON.stringify(good)})`), "the tagged image in the list", 30000);
    const push = async (registryName) => {
      await click(session, `//tbody/tr[.//*[normalize-space()=${JSON.stringify(good)}]]//button[@aria-label='open image actions menu']`);
      await click(session, X.menuItem("Push"));
      await click(session, X.inDialog(`//button[@role='combobox']`));
      await click(session, `//*[@role='option' and normalize-space()='${registryName}']`);
      await click(session, X.inDialog(X.button("Push")));
    };
    await push("auth");
    await until(async () => (await notices()).some((n) => n.includes("Image pushed successfully")), "the pushed notice", 120000);
    await push("wrong");
    await until(async () => (await notices()).some((n) => n.includes("Failed: Docker stream error")), "the failure notice", 120000);
    const lines = await page("return document.querySelector('[data-testid=push-lines]')?.textContent ?? ''");
    assert.match(lines, /unauthorized|authentication required/i);
    await page("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
  }));

  test("searching pages, tells the rate limit, and pulls a search row and a tag row", withScreenshot(current, "hub", async () => {
    // The stand-in's "app" repository is the open registry's: give it the tags it lists.
    for (const t of ["latest", "v1"]) {
      const ref = `${registry}/app:${t}`;
      await docker("tag", testImage, ref);
      await docker("push", ref);
      await docker("rmi", ref);
    }
    await page("window.__e2e.tab('Docker Hub'); return true;");
    const box = "//input[@placeholder='Search images on Docker Hub...']";
    await typeInto(session, box, "app\uE007");
    await session.waitFor("return document.querySelectorAll('[data-repo]').length === 25", { timeoutMs: 30000 });
    assert.equal(await page("return document.querySelector('[data-testid=hub-count]').textContent"), "31 results");
    await click(session, "//button[@aria-label='next page']");
    await session.waitFor("return document.querySelectorAll('[data-repo]').length === 6", { timeoutMs: 30000 });
    await typeInto(session, box, "rate-limited\uE007");
    await session.waitFor("return document.querySelector('[role=alert]')?.textContent === 'Rate limited. Please try again later.'", { timeoutMs: 30000 });
    // The earlier page stays under the error box.
    assert.equal(await page("return document.querySelectorAll('[data-repo]').length"), 6);

    await typeInto(session, box, "app\uE007");
    const repo = `${registry}/app`;
    await session.waitFor(`return !!document.querySelector('[data-repo="${repo}"]')`, { timeoutMs: 30000 });
    made.push(`${repo}:latest`, `${repo}:v1`);
    await click(session, `//*[@data-repo='${repo}']//button[@data-state-pull]`);
    await until(async () => (await notices()).some((n) => n.includes(`Pulled ${repo}:latest`)), "the pulled notice", 120000);
    await session.waitFor(`return document.querySelector('[data-repo="${repo}"] [data-state-pull]').getAttribute('data-state-pull') === 'downloaded'`, { timeoutMs: 30000 });

    await click(session, `//*[@data-repo='${repo}']//span[normalize-space()='${repo}']`);
    await session.waitFor("return !!document.querySelector('.prose h1')", { timeoutMs: 30000 });
    assert.equal(await page("return window.__hubScriptRan === true"), false);
    assert.equal(await page("return !!document.querySelector('.prose script, .prose img[onerror], .prose a[href^=javascript]')"), false);
    await page("window.__e2e.tab('Tags'); return true;");
    await session.waitFor("return !!document.querySelector('[data-tag=v1]')", { timeoutMs: 30000 });
    assert.match(await page("return document.querySelector('[data-tag=latest]').textContent"), /amd64.*arm64.*windows\/amd64/);
    await click(session, "//*[@data-tag='v1']//button[@data-state-pull]");
    await until(async () => (await notices()).some((n) => n.includes(`Pulled ${repo}:v1`)), "the tag's pulled notice", 120000);
  }));
});
