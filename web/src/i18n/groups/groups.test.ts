import { describe, expect, it } from "vitest";
import { withGroups } from ".";
import type { LocaleGroup, Table } from "./types";

const group = (en: Table): LocaleGroup => ({ ns: "translation", tables: { en, zh: en, ja: en, es: en } });

describe("withGroups", () => {
  const base = { translation: { nav: { dashboard: "Dashboard" }, container: { copied: "Copied" } }, kubernetes: {} };

  it("adds a group's keys beside the base keys of the same group and leaves the base untouched", () => {
    const merged = withGroups(base, "en", [group({ container: { start: "Start" }, stats: { cpu: "CPU" } })]);
    expect(merged.translation).toEqual({ nav: { dashboard: "Dashboard" }, container: { copied: "Copied", start: "Start" }, stats: { cpu: "CPU" } });
    expect(base.translation.container).toEqual({ copied: "Copied" });
  });

  it.each([
    ["a text over a text", { container: { copied: "Again" } }],
    ["a group over a text", { nav: { dashboard: { title: "x" } } }],
    ["a text over a group", { nav: "Nav" }],
  ])("refuses %s", (_, table) => {
    expect(() => withGroups(base, "en", [group(table as Table)])).toThrow(/defined twice/);
  });
});
