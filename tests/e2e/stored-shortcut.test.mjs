// Start-up with settings the first instance does not share: a persist.json
// that cannot be read gives the default shortcut and loses nothing, and a
// stored combination another program holds is reported while everything
// else comes up. Each other instance has a profile of its own, so it does
// not hand over to the first.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { appBinary, makeProfile, quietSettings, Session, showPalette, sleep, withScreenshot, xdotool } from "./webdriver.mjs";

let session;
before(async () => {
  session = await Session.start({ profile: makeProfile({ "persist.json": quietSettings() }) });
  await session.settle();
});
after(async () => session?.close());
const current = () => session;

async function until(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await sleep(100);
  }
}
async function withAnother(files, body) {
  const profile = makeProfile(files);
  const child = spawn(appBinary, [], { env: profile.env, stdio: "ignore" });
  try {
    await until(() => existsSync(path.join(profile.appData, "tarnowick.db")), "the other instance to start");
    await body(profile);
  } finally {
    child.kill("SIGTERM");
    await new Promise((r) => (child.exitCode !== null ? r() : child.on("exit", r)));
    profile.remove();
  }
}
const logOf = (profile) => (existsSync(profile.logFile) ? readFileSync(profile.logFile, "utf8") : "");
const paletteVisible = async () =>
  (await session.invoke("plugin:automation|windows")).value.find((w) => w.label === "spotlight").visible;
const visiblePalettes = async () => {
  const r = await xdotool("search", "--onlyvisible", "--name", "^Command Palette$");
  return r.code === 0 ? r.stdout.trim().split("\n").length : 0;
};

test("an unreadable persist.json: the default shortcut works and nothing of the file is lost",
  withScreenshot(current, "unreadable-settings", async () => {
    // The first instance gives Ctrl+; up, so it can only reach the other one.
    assert.deepEqual(await session.invoke("update_global_shortcut", { shortcut: "Alt+Space" }), { ok: true, value: null });
    await withAnother({ "persist.json": "{persist: not json" }, async (other) => {
      await sleep(1500);
      assert.equal(await visiblePalettes(), 0);
      await xdotool("key", "ctrl+semicolon");
      // The palette hides itself when the focus leaves it, which the display without a
      // window manager may do at once: watch closely.
      let shown = false;
      for (const deadline = Date.now() + 10000; !shown && Date.now() < deadline; await sleep(20)) shown = (await visiblePalettes()) === 1;
      assert.ok(shown, "Ctrl+; did not show the other instance's palette");
      assert.equal(await paletteVisible(), false, "Ctrl+; reached the first instance");
      assert.doesNotMatch(logOf(other), /Failed to register spotlight shortcut|Failed to initialize system tray/);
      const kept = ["persist.json", "persist.json.unreadable"]
        .map((name) => path.join(other.appData, name))
        .filter((file) => existsSync(file) && readFileSync(file, "utf8") === "{persist: not json");
      assert.ok(kept.length > 0, "the unreadable settings were overwritten");
    });
  }));

test("a stored shortcut another program holds is reported, and the rest comes up",
  withScreenshot(current, "taken-shortcut", async () => {
    await withAnother({ "persist.json": quietSettings({ spotlightShortcut: "Alt+Space" }) }, async (other) => {
      await until(() => /spotlight shortcut/.test(logOf(other)), "the clash to be reported");
      assert.match(logOf(other),
        /\[\x1b\[33mWARN\x1b\[0m\]\[tarnowick_lib\] Failed to register spotlight shortcut: the shortcut "Alt\+Space" is already taken by another application\n/);
      assert.doesNotMatch(logOf(other), /Failed to initialize system tray/);
      // The holder keeps it.
      await showPalette(session, () => xdotool("key", "alt+space"));
      await xdotool("key", "alt+space");
      await until(async () => !(await paletteVisible()), "the first palette to hide");
    });
  }));

test("a stored shortcut stays the palette's shortcut once the page has loaded its settings",
  withScreenshot(current, "stored-shortcut-kept", async () => {
    // The first instance holds Alt+Space now; Ctrl+; and Ctrl+Alt+P are free.
    const other = await Session.start({ profile: makeProfile({ "persist.json": quietSettings({ spotlightShortcut: "Ctrl+Alt+P" }) }) });
    try {
      await other.settle();
      const otherPalette = async () =>
        (await other.invoke("plugin:automation|windows")).value.find((w) => w.label === "spotlight").visible;
      // Whatever the page sent at start, the default is not registered: Ctrl+; shows nothing.
      await xdotool("key", "--clearmodifiers", "ctrl+semicolon");
      for (const deadline = Date.now() + 800; Date.now() < deadline; await sleep(30)) {
        assert.equal(await visiblePalettes(), 0, "Ctrl+; showed a palette");
      }
      await showPalette(other, () => xdotool("key", "--clearmodifiers", "ctrl+alt+p"));
      assert.equal(await otherPalette(), true);
      assert.equal(await paletteVisible(), false);
    } finally {
      await other.close();
    }
  }));
