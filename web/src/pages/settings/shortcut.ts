// Global shortcuts as the shell stores them ("CmdOrCtrl+Shift+K") and as people read them.

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta"]);

/** Whether the page runs on a Mac, by the browser's platform text. */
export function isMacPlatform(platformText: string = navigator.platform): boolean {
  return platformText.toUpperCase().includes("MAC");
}

type KeyPress = Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">;

/**
 * The shortcut a key press records, or null when it records nothing: a modifier alone, or a
 * key without any modifier (a global shortcut must not swallow plain typing).
 */
export function shortcutFromKeyPress(e: KeyPress, mac: boolean): string | null {
  if (MODIFIER_KEYS.has(e.key)) return null;
  const parts: string[] = [];
  if (mac && e.metaKey) parts.push("Super");
  if (e.ctrlKey) parts.push("Ctrl");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  if (parts.length === 0) return null;
  parts.push(e.key.length === 1 ? e.key.toUpperCase() : e.key);
  return parts.join("+");
}

const MAC_SYMBOLS: [RegExp, string][] = [
  [/CmdOrCtrl/gi, "⌘"],
  [/Super/gi, "⌘"],
  [/Ctrl/gi, "⌃"],
  [/Alt/gi, "⌥"],
  [/Shift/gi, "⇧"],
];

/** How a stored shortcut is shown: symbols without "+" on a Mac, words elsewhere. */
export function displayShortcut(shortcut: string, mac: boolean): string {
  if (mac) return MAC_SYMBOLS.reduce((text, [word, symbol]) => text.replace(word, symbol), shortcut).replace(/\+/g, "");
  return shortcut.replace(/CmdOrCtrl/gi, "Ctrl").replace(/Super/gi, "⌘");
}
