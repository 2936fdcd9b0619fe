import { describe, expect, it } from "vitest";
import { displayShortcut, isMacPlatform, shortcutFromKeyPress } from "./shortcut";

const press = (key: string, mods: Partial<Record<"ctrlKey" | "altKey" | "shiftKey" | "metaKey", boolean>> = {}) => ({
  key,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe("recording a shortcut", () => {
  it.each([
    ["a modifier alone", press("Shift", { shiftKey: true }), false, null],
    ["a key without modifier", press("k"), false, null],
    ["Control, Shift and K", press("K", { ctrlKey: true, shiftKey: true }), false, "Ctrl+Shift+K"],
    ["a lower-case key", press("k", { altKey: true }), false, "Alt+K"],
    ["a named key", press("F5", { ctrlKey: true }), false, "Ctrl+F5"],
    ["every modifier in order", press("ArrowUp", { ctrlKey: true, altKey: true, shiftKey: true, metaKey: true }), true, "Super+Ctrl+Alt+Shift+ArrowUp"],
    ["the Windows key is no modifier off a Mac", press("k", { metaKey: true }), false, null],
    ["Command on a Mac", press(";", { metaKey: true }), true, "Super+;"],
  ])("%s", (_name, e, mac, expected) => {
    expect(shortcutFromKeyPress(e, mac)).toBe(expected);
  });
});

describe("showing a shortcut", () => {
  it.each([
    ["CmdOrCtrl+;", false, "Ctrl+;"],
    ["CmdOrCtrl+Shift+K", true, "⌘⇧K"],
    ["Super+Ctrl+Alt+Shift+P", true, "⌘⌃⌥⇧P"],
    ["Super+K", false, "⌘+K"],
    ["cmdorctrl+shift+k", false, "Ctrl+shift+k"],
    ["Ctrl+Alt+T", false, "Ctrl+Alt+T"],
  ])("%s on a Mac: %s", (stored, mac, shown) => {
    expect(displayShortcut(stored, mac)).toBe(shown);
  });

  it("recognises a Mac by its platform text", () => {
    expect(["MacIntel", "macOS", "Linux x86_64", "Win32"].map((p) => isMacPlatform(p))).toEqual([true, true, false, false]);
  });
});
