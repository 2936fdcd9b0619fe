// The settings page in the real window: the palette shortcut recorded from real key presses
// and then answering on the desktop, Reset; the tray style reaching the tray; a custom shell
// and the analytics switch kept in the stored settings. The window runs on the peers' private
// engine: the tray follows the stores only once the page has read an engine's lists.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { closeOnEngine, engineSocket, startOnEngine, until } from "./engine-window.mjs";
import { showPalette, withScreenshot, xdotool } from "./webdriver.mjs";

const skip = engineSocket ? false : "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers and source their env";

let session;
before(async () => {
  if (skip) return;
  session = await startOnEngine();
  await session.execute(`history.pushState(null, "", "/settings"); dispatchEvent(new PopStateEvent("popstate")); return true;`);
  await session.element("//h2[normalize-space()='Keyboard Shortcuts']", { timeoutMs: 30000 });
});
after(async () => closeOnEngine(session));
const current = () => session;

// What the settings store last wrote to persist.json.
const stored = () => {
  const file = path.join(session.profile.appData, "persist.json");
  return existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")).persist ?? {}) : {};
};
const shortcutButton = "//button[@aria-label='Command Palette']";
const buttonText = (xpath) =>
  session.execute(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue?.textContent ?? null`, [xpath]);

// WebDriver key codes: Control, Shift.
const CONTROL = "\uE009";
const SHIFT = "\uE008";
async function chord(...keys) {
  const actions = [...keys.map((value) => ({ type: "keyDown", value })), ...keys.reverse().map((value) => ({ type: "keyUp", value }))];
  await session.request("POST", `/session/${session.id}/actions`, { actions: [{ type: "key", id: "keyboard", actions }] });
  await session.request("DELETE", `/session/${session.id}/actions`);
}

test("Ctrl+Shift+K is recorded from real keys, then opens the palette on the desktop; Reset brings Ctrl+; back", { skip },
  withScreenshot(current, "settings-shortcut", async () => {
    assert.equal(await buttonText(shortcutButton), "Ctrl+;");
    await session.click(shortcutButton);
    assert.equal(await buttonText(shortcutButton), "Press keys...");
    // A modifier alone, then a key alone, record nothing.
    await chord(SHIFT);
    await chord("k");
    assert.equal(await buttonText(shortcutButton), "Press keys...");
    await chord(CONTROL, SHIFT, "k");
    await until(async () => (await buttonText(shortcutButton)) === "Ctrl+Shift+K", "the recorded shortcut");
    await until(() => stored().spotlightShortcut === "Ctrl+Shift+K", "the stored shortcut");

    await showPalette(session, () => xdotool("key", "ctrl+shift+k"));
    await session.useWindow("main");

    await session.click("//button[normalize-space()='Reset']");
    await until(async () => (await buttonText(shortcutButton)) === "Ctrl+;", "the default shortcut");
    await until(() => stored().spotlightShortcut === "CmdOrCtrl+;", "the stored default");
  }));

test("the tray style reaches the tray; a custom shell and the analytics switch are stored", { skip },
  withScreenshot(current, "settings-tray-shell-privacy", async () => {
    await session.execute(`const internals = window.__TARNOWICK_INTERNALS__;
      const send = internals.invoke.bind(internals);
      window.__trayStyles = [];
      internals.invoke = (cmd, args, options) => {
        if (cmd === "update_tray_menu") __trayStyles.push(args?.data?.trayStyle ?? null);
        return send(cmd, args, options);
      };
      return true;`);
    await session.click("//label[normalize-space()='Show CPU & Memory Stats']");
    await until(() => stored().trayStyle === "stats", "the stored tray style");
    await until(() => session.execute(`return window.__trayStyles.includes("stats")`), "the tray update with the new style");

    await session.click("//button[@id='default-shell']");
    await session.click("//*[@role='option'][normalize-space()='Custom...']");
    await session.type("//input[@aria-label='Custom...']", "/bin/ash");
    await until(() => stored().defaultShell === "/bin/ash", "the custom shell");

    await session.click("//button[@id='privacy-analytics']");
    await until(() => stored().analyticsEnabled === false, "analytics off");
  }));
