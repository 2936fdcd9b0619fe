// The own engine in the real window, with the WSL stand-in (tests/peers/wsl) first on PATH:
// the first start asks for the engine and cannot be dismissed; the own engine is set up
// through every step (detection, the installation's log, the engine's address) and the
// window then lists that engine's containers; the /wsl page shows the distribution's
// resources and applies a configuration the engine then runs with; the engine ends with the
// window, and the next start goes straight to it without asking again.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { click, DIALOG_HELPERS, element, until, X } from "./engine-window.mjs";
import { appProcesses, makeProfile, repoRoot, run, Session, withScreenshot } from "./webdriver.mjs";

const DISTRO = "tarnowick-backend";
const buildDir = path.resolve(repoRoot, process.env.TARNOWICK_BUILD_DIR ?? "build");
const wslHome = mkdtempSync(path.join(os.tmpdir(), "tarnowick-e2e-wsl-"));
const wslEnv = {
  PATH: `${path.join(repoRoot, "tests/peers/wsl")}:${process.env.PATH}`,
  TARNOWICK_TEST_WSL_HOME: wslHome,
  TARNOWICK_RESOURCE_DIR: buildDir,
};
mkdirSync(path.join(wslHome, "knobs"), { recursive: true });
// The stand-in runs distributions in namespaces of their own, which only root can make.
const skip = process.getuid?.() !== 0 ? "the WSL stand-in needs root" : false;

let session;
let port;
const current = () => session;
const page = (body, args = []) => session.execute(body, args);
/** The stand-in itself, as a test's own step: `wsl -d <distro> -- ...` and the like. */
const wsl = (...args) => run("wsl", args, { env: { ...process.env, ...wslEnv }, timeout: 60000 });
const inDistro = async (...command) => {
  const r = await wsl("-d", DISTRO, "--", ...command);
  return { code: r.code, out: Buffer.from(r.stdout ?? "").toString().trim() };
};
const ownDocker = (...args) => run("docker", ["-H", `tcp://127.0.0.1:${port}`, ...args], { timeout: 60000 });
const has = (xpath) => `return !!document.evaluate(${JSON.stringify(xpath)}, document, null, 9, null).singleNodeValue`;
const dialogTitled = (title) => `//*[@role='dialog'][.//h2[normalize-space()=${JSON.stringify(title)}]]`;
const toast = (text, timeoutMs = 60000) =>
  session.waitFor(`return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent).find((t) => t.includes(${JSON.stringify(text)}))`, { timeoutMs });
const go = (route, heading) =>
  page(`history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate")); return true;`, [route]).then(() =>
    session.waitFor(has(`//h1[normalize-space()=${JSON.stringify(heading)}]`), { timeoutMs: 30000 }),
  );
/** Waits for the Containers page to list `name`; it is only created, so Show All is needed. */
const listed = async (name, timeoutMs = 60000) => {
  await go("/container", "Containers");
  await element(session, "//*[@id='container-show-all']", { timeoutMs: 30000 });
  if (!(await page("return document.getElementById('container-show-all').getAttribute('aria-checked') === 'true'")))
    await click(session, "//label[normalize-space()='Show All']");
  await element(session, X.row(name), { timeoutMs });
};
// Every line the installation's log showed: the complete step replaces the log once it is over.
const COLLECT_LOG = `window.__e2eLog = [];
  const take = () => {
    for (const row of document.querySelectorAll("[role=dialog] .xterm-rows > div")) {
      const text = row.textContent.trim();
      if (text && !window.__e2eLog.includes(text)) window.__e2eLog.push(text);
    }
  };
  new MutationObserver(take).observe(document.body, { subtree: true, childList: true, characterData: true });
  return true;`;
const start = async (profile) => {
  Object.assign(profile.env, wslEnv);
  const next = await Session.start({ profile });
  await next.settle();
  return next;
};

before(async () => {
  if (skip) return;
  session = await start(makeProfile());
  await page(DIALOG_HELPERS);
});

after(async () => {
  // The distributions end first: their root file systems are in the profile.
  if (!skip) await wsl("--shutdown");
  if (session) await session.close();
  if (skip) return;
  if (!process.env.TARNOWICK_E2E_KEEP) rmSync(wslHome, { recursive: true, force: true });
});

describe("the own engine in WSL", { skip }, () => {
  test("the first start asks for the engine, sets the own one up and lists its containers", withScreenshot(current, "wsl-setup", async () => {
    const welcome = dialogTitled("Welcome to Tarnowick");
    await element(session, welcome, { timeoutMs: 30000 });
    await session.keys("\uE00C");
    assert.ok(await page(has(welcome)), "the first start's choice cannot be dismissed");

    await click(session, `${welcome}//button[.//*[normalize-space()='Tarnowick Engine']]`);
    const setup = dialogTitled("WSL2 Docker Engine Setup");
    const line = (text, ok) => `${setup}//li[@data-ok='${ok}' and normalize-space()=${JSON.stringify(text)}]`;
    await session.waitFor(has(line("Distro running", false)), { timeoutMs: 30000 });
    for (const text of ["WSL2 enabled", "Virtual Machine Platform"]) assert.ok(await page(has(line(text, true))), text);
    assert.ok(await page(has(line("Docker daemon running", false))));

    await click(session, `${setup}${X.button("Docker Engine")}`);
    await page(COLLECT_LOG);
    await click(session, `${setup}${X.button("Start Installation")}`);
    const address = `${setup}//code[starts-with(normalize-space(), 'tcp://127.0.0.1:')]`;
    await session.waitFor(has(address), { timeoutMs: 240000 });
    const text = await page("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.textContent", [address]);
    port = Number(text.split(":").at(-1));
    assert.ok(port > 0, text);
    assert.ok(await page(has(`${setup}//*[normalize-space()='Docker Engine is ready!']`)));
    const log = await page("return window.__e2eLog.join('\\n')");
    assert.match(log, /Docker Engine installed successfully/);
    assert.match(log, /Starting Docker daemon/);

    // Something of the own engine's own to find in the list: an image made from an empty
    // archive needs nothing from any registry, and a created container needs no program.
    const tar = await run("sh", ["-c", `tar -cf - -T /dev/null | docker -H tcp://127.0.0.1:${port} import - twke2e-wsl-empty:1`]);
    assert.equal(tar.code, 0, tar.stderr);
    const made = await ownDocker("create", "--name", "twke2e-wsl-box", "twke2e-wsl-empty:1", "/none");
    assert.equal(made.code, 0, made.stderr);

    await click(session, `${setup}${X.button("Start Using")}`);
    await session.waitFor(`return !document.querySelector("[role=dialog]")`, { timeoutMs: 15000 });
    await listed("twke2e-wsl-box");
  }));

  test("the /wsl page shows the distribution and applies a configuration the engine runs with", withScreenshot(current, "wsl-page", async () => {
    await go("/wsl", "WSL2 Docker Engine");
    const monitor = "//section[@aria-label='Resource Monitor']";
    await session.waitFor(has(`${monitor}//td[normalize-space()='dockerd']`), { timeoutMs: 30000 });
    assert.ok(await page(has(`${monitor}//*[@role='progressbar' and @aria-label='Memory']`)));

    const editor = "//section[@aria-label='Docker Engine Configuration']";
    await click(session, `${editor}${X.button("Add Mirror")}`);
    await page(`window.__e2e.set(document.querySelector('section[aria-label="Docker Engine Configuration"] input[aria-label="Registry Mirrors"]'), arguments[0]); return true;`, [
      "https://mirror.twke2e.example",
    ]);
    await click(session, `${editor}${X.button("Apply & Restart")}`);
    await click(session, `//*[@role='alertdialog']${X.button("Restart")}`);
    await toast("Configuration applied successfully", 180000);

    const file = await inDistro("cat", "/etc/docker/daemon.json");
    assert.equal(file.code, 0);
    assert.deepEqual(JSON.parse(file.out)["registry-mirrors"], ["https://mirror.twke2e.example"]);
    const mirrors = await until(async () => {
      const r = await ownDocker("info", "--format", "{{json .RegistryConfig.Mirrors}}");
      return r.code === 0 && r.stdout.trim();
    }, "the restarted engine to answer", 60000);
    assert.deepEqual(JSON.parse(mirrors).map((m) => m.replace(/\/$/, "")), ["https://mirror.twke2e.example"]);
    // The page read the file back: the mirror is shown as stored.
    await session.waitFor(`return document.querySelector('section[aria-label="Docker Engine Configuration"] input[aria-label="Registry Mirrors"]')?.value === "https://mirror.twke2e.example"`);
  }));

  test("the engine ends with the window, and the next start goes straight to it", withScreenshot(current, "wsl-restart", async () => {
    const profile = session.profile;
    // Quitting as a logout or the window's Quit does: the exit path runs.
    for (const app of appProcesses(profile)) process.kill(app, "SIGTERM");
    await until(() => appProcesses(profile).length === 0, "the application to quit", 30000);
    await session.close({ keepProfile: true });
    session = null;
    await until(async () => (await inDistro("pgrep", "-x", "dockerd")).code !== 0, "the engine to end with the window", 30000);

    session = await start(profile);
    // Set up before: no welcome and no set-up dialog; the connection starts the engine again.
    await listed("twke2e-wsl-box", 120000);
    assert.ok(!(await page(has(dialogTitled("Welcome to Tarnowick")))));
    assert.ok(!(await page(has(dialogTitled("WSL2 Docker Engine Setup")))));
    assert.equal((await inDistro("pgrep", "-x", "dockerd")).code, 0);
  }));
});
