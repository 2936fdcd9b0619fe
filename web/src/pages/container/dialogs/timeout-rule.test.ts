import { describe, expect, it } from "vitest";
import { timeoutChoice } from "./timeout-rule";

describe("the timeout a stop or restart sends", () => {
  it.each([
    ["30", false, { valid: true, timeout: 30 }],
    [" 0 ", false, { valid: true, timeout: 0 }],
    ["", false, { valid: true }],
    ["2.5", false, { valid: false }],
    ["-1", false, { valid: false }],
    ["1e3", false, { valid: false }],
    ["99999999999999999999", false, { valid: false }],
    ["30", true, { valid: true, timeout: 0 }],
    ["nonsense", true, { valid: true, timeout: 0 }],
  ])("field %j, force %s", (field, force, expected) => expect(timeoutChoice(field, force)).toEqual(expected));
});
