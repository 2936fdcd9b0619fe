// The build's cut of the select list's style element, on the select module that is installed:
// a toolkit update that renders the element differently must fail here, not slow the window.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { withoutViewportStyle } from "../../../vite-select-viewport-style";

const require = createRequire(import.meta.url);
const installed = () => {
  const entry = require.resolve("@radix-ui/react-select");
  return readFileSync(path.join(path.dirname(entry), "index.mjs"), "utf8");
};

describe("the select list's style element", () => {
  it("is taken out of the installed module, and the list itself stays", () => {
    const code = installed();
    const cut = withoutViewportStyle(code);
    expect(cut).not.toMatch(/jsx\(\s*"style"/);
    expect(cut).toContain('"data-radix-select-viewport": ""');
    expect(cut.length).toBeLessThan(code.length);
  });

  it("stops the build when the module no longer matches", () => {
    expect(() => withoutViewportStyle("export const Select = () => null;")).toThrow(/style element/);
  });
});
