import { expect, it } from "vitest";
import { TERMINAL_THEMES, terminalPalette } from "./terminal-themes";

it("lists the six themes in picker order, each with a full palette of colours", () => {
  expect(TERMINAL_THEMES.map((t) => t.id)).toEqual(["tarnowick-dark", "light", "dracula", "monokai", "one-dark", "nord"]);
  for (const { theme } of TERMINAL_THEMES) {
    expect(Object.keys(theme)).toHaveLength(22);
    for (const colour of Object.values(theme)) expect(colour).toMatch(/^#[0-9A-Fa-f]{6}$/);
  }
});

it.each([
  ["one-dark", { cursor: "#528BFF", background: "#282C34" }],
  ["nord", { brightCyan: "#8FBCBB", white: "#E5E9F0" }],
  ["tarnowick-dark", { selectionForeground: "#1f563c", selectionBackground: "#01CC74" }],
  ["solarized", { background: "#141729" }],
  [undefined, { background: "#141729" }],
])("the palette of %s", (id, colours) => expect(terminalPalette(id)).toMatchObject(colours));
