import { describe, expect, it } from "vitest";
import { deepMerge } from "./deep-merge";

describe("deepMerge(defaults, stored)", () => {
  it.each<[string, unknown, unknown, unknown]>([
    ["a stored text wins", { a: "x" }, { a: "y" }, { a: "y" }],
    ["a stored null replaces a default", { dockerSocketPath: "/s" }, { dockerSocketPath: null }, { dockerSocketPath: null }],
    ["a nested record keeps missing defaults", { t: { fontSize: 14, cursorBlink: true, cursorStyle: "block" } }, { t: { fontSize: 18 } }, { t: { fontSize: 18, cursorBlink: true, cursorStyle: "block" } }],
    ["a stored map adds its keys", { groups: { helm: true } }, { groups: { workloads: false } }, { groups: { helm: true, workloads: false } }],
    ["a stored map may override a default key", { groups: { helm: true } }, { groups: { helm: false } }, { groups: { helm: false } }],
    ["two lists concatenate", { l: [1] }, { l: [2, 3] }, { l: [1, 2, 3] }],
    ["an empty default list lets the stored list through", { l: [] }, { l: [{ id: "a" }, { id: "b" }] }, { l: [{ id: "a" }, { id: "b" }] }],
    ["a list against a record: the source wins", { l: [1] }, { l: { x: 1 } }, { l: { x: 1 } }],
    ["a record against a list: the source wins", { r: { x: 1 } }, { r: [1] }, { r: [1] }],
    ["a record where the default is a text: the source wins", { a: "x" }, { a: { b: 1 } }, { a: { b: 1 } }],
    ["unknown stored fields stay", { a: 1 }, { legacy: "kept" }, { a: 1, legacy: "kept" }],
    ["stored fields named like built-ins stay", { a: 1 }, { toString: "t", valueOf: 2, hasOwnProperty: false }, { a: 1, toString: "t", valueOf: 2, hasOwnProperty: false }],
    ["nothing stored keeps the defaults", { a: 1 }, undefined, { a: 1 }],
  ])("%s", (_name, target, source, merged) => expect(deepMerge(target, source)).toEqual(merged));

  it("skips prototype keys and copies instead of sharing", () => {
    const stored = JSON.parse('{"__proto__": {"polluted": true}, "constructor": 1, "nested": {"prototype": 2, "v": [1]}}');
    const merged = deepMerge({ nested: { v: [] } }, stored) as Record<string, any>;
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.keys(merged)).toEqual(["nested"]);
    expect(merged.nested).toEqual({ v: [1] });
    merged.nested.v.push(9);
    expect(stored.nested.v).toEqual([1]);
  });

  it("keeps functions of the defaults", () => {
    const setter = () => {};
    expect((deepMerge({ setLanguage: setter, language: "en" }, { language: "ja" }) as any).setLanguage).toBe(setter);
  });
});
