// Image builds through the real window on the private dockerd: the dialog's files come
// from the file dialog as a person picks them, the engine builds the image, and the build's
// record in tarnowick.db holds its output, its outcome and its request.
import assert from "node:assert/strict";
import { mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { closeOnEngine, DIALOG_HELPERS, docker, engineSocket, restartOnEngine, startOnEngine, testImage, until } from "./engine-window.mjs";
import { run, withScreenshot } from "./webdriver.mjs";

const skip = !engineSocket ? "start the peers (docker) and source their env" : false;
const tag = `${process.pid}`;
const built = [];

let session;
const current = () => session;
const page = (body, args = []) => session.execute(body, args);

function context(name, dockerfile) {
  const dir = path.join(session.profile.root, name);
  mkdirSync(path.join(dir, "build"), { recursive: true });
  writeFileSync(path.join(dir, "build", "Dockerfile"), dockerfile);
  writeFileSync(path.join(dir, "greeting.txt"), "hello from the context\n");
  // An ignored folder is never read: a dangling link inside it would fail the build if it were.
  mkdirSync(path.join(dir, "node_modules", "pkg"), { recursive: true });
  symlinkSync("/nonexistent/target", path.join(dir, "node_modules", "pkg", "dangling"));
  writeFileSync(path.join(dir, ".dockerignore"), "node_modules\n");
  return dir;
}

const database = () => path.join(session.profile.appData, "tarnowick.db");

async function records() {
  // The application writes the database while the test reads it: wait out its locks.
  const r = await run("sqlite3", ["-cmd", ".timeout 5000", "-json", database(), "SELECT image_tag, status, error_message, build_logs, build_params, duration_ms FROM build_records ORDER BY created_at"]);
  return r.stdout.trim() ? JSON.parse(r.stdout) : [];
}

/** Opens the dialog from the page's address, picks the Dockerfile and the context, types the tag and builds. */
async function build(dir, imageTag) {
  await page(`history.pushState(null, "", "/image/build?open=true"); dispatchEvent(new PopStateEvent("popstate")); return true;`);
  await session.waitFor("return !!document.querySelector('[role=dialog]') && !!window.__e2e.pane()");
  const browse = (n) => `[...document.querySelector('[role=dialog]').querySelectorAll('button')].filter((b) => b.textContent.trim() === 'Browse')[${n}].click(); return true;`;
  await session.invoke("plugin:automation|dialog_answer", { paths: [path.join(dir, "build", "Dockerfile")] });
  await page(browse(0));
  await session.waitFor(`return window.__e2e.control('Dockerfile').value === ${JSON.stringify(path.join(dir, "build", "Dockerfile"))}`);
  await session.invoke("plugin:automation|dialog_answer", { paths: [dir] });
  await page(browse(1));
  await session.waitFor(`return window.__e2e.control('Build Context').value === ${JSON.stringify(dir)}`);
  await page("window.__e2e.fill('Image Tag', arguments[0]); return true;", [imageTag]);
  await session.waitFor(`return window.__e2e.command().includes('-t ${imageTag}')`);
  await page("window.__e2e.click('Build Image'); return true;");
  built.push(imageTag);
  return session.waitFor(
    "const t = document.querySelector('[role=dialog]')?.textContent ?? ''; return t.includes('Build completed successfully') ? 'success' : t.includes('Build failed') ? 'error' : false",
    { timeoutMs: 120000 },
  );
}

const closeDialog = async () => {
  await page("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
  await session.waitFor("return !document.querySelector('[role=dialog]')");
};

before(async () => {
  if (skip) return;
  session = await startOnEngine({ notificationsEnabled: false });
  await page(DIALOG_HELPERS);
});

after(async () => {
  await closeOnEngine(session);
  if (skip) return;
  if (built.length) await docker("rmi", "-f", ...built).catch(() => {});
});

describe("image builds", { skip }, () => {
  test("a Dockerfile in a folder below its context builds on the engine and is stored with its output", withScreenshot(current, "image-build", async () => {
    const dir = context("ctx-ok", `FROM ${testImage}\nCOPY . /ctx\nLABEL tarnowick.e2e=${tag}\nRUN cat /ctx/greeting.txt && test ! -e /ctx/node_modules\n`);
    const imageTag = `twk-e2e-build-${tag}:1`;
    assert.equal(await build(dir, imageTag), "success");
    const [image] = JSON.parse(await docker("image", "inspect", imageTag));
    assert.equal(image.Config.Labels["tarnowick.e2e"], tag);

    // The last output is stored as the build ends, a moment after the dialog says so.
    const output = (r) => JSON.parse(r?.build_logs ?? "[]").map((item) => item.stream ?? "").join("");
    await until(async () => /Successfully tagged/.test(output((await records())[0])), "the build's last output in its record", 10000);
    const [record] = await records();
    assert.equal(record.image_tag, imageTag);
    assert.equal(record.status, "success");
    assert.equal(typeof record.duration_ms, "number");
    const params = JSON.parse(record.build_params);
    assert.equal(params.dockerfile, "build/Dockerfile", "the Dockerfile's path relative to the context");
    assert.equal(params.context_path, dir);
    assert.match(output(record), /hello from the context/);
    // The dialog closes itself a moment after a success.
    await session.waitFor("return !document.querySelector('[role=dialog]')", { timeoutMs: 10000 });
  }));

  test("a failing step marks the record failed with the engine's message, and the page shows its log", withScreenshot(current, "image-build-failed", async () => {
    const dir = context("ctx-bad", `FROM ${testImage}\nRUN echo before-the-failure && false\n`);
    const imageTag = `twk-e2e-build-${tag}:bad`;
    assert.equal(await build(dir, imageTag), "error");
    const failed = async () => (await records()).find((r) => r.image_tag === imageTag);
    await until(async () => JSON.parse((await failed()).build_logs).some((item) => item.error), "the failure lines in the record", 10000);
    const record = await failed();
    assert.equal(record.status, "error");
    assert.match(record.error_message, /returned a non-zero code/);
    const logs = JSON.parse(record.build_logs);
    assert.deepEqual(logs.slice(-2), [{ stream: "\n---------- BUILD FAILED ----------\n" }, { error: record.error_message }]);
    await closeDialog();
    // Newest first; chosen, its stored log is drawn in the terminal.
    await session.waitFor(`return document.querySelector('[aria-label="Builds"] li')?.textContent.includes(${JSON.stringify(imageTag)})`);
    await page(`document.querySelector('[aria-label="Builds"] li').click(); return true;`);
    await session.waitFor(`return [...document.querySelectorAll('.xterm-rows')].some((r) => r.textContent.includes('BUILD FAILED'))`, { timeoutMs: 15000 });
  }));

  test("a build still running when the application ended is shown as failed at the next start", withScreenshot(current, "image-build-interrupted", async () => {
    await run("sqlite3", ["-cmd", ".timeout 5000", database(), "INSERT INTO build_records (id, image_tag, build_params, build_logs, status) VALUES ('cut-short', 'twk-e2e-cut:1', '{}', '[]', 'running')"]);
    session = await restartOnEngine(session);
    await page(DIALOG_HELPERS);
    const cut = async () => (await records()).find((r) => r.image_tag === "twk-e2e-cut:1");
    const record = await until(async () => ((await cut())?.status !== "running" ? cut() : null), "the start-up to mark the build", 10000);
    assert.equal(record.status, "error");
    assert.equal(record.error_message, "Build interrupted unexpectedly");
  }));
});
