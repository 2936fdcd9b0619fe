import { describe, expect, it } from "vitest";
import { getErrorMessage, parseAppError } from "./errors";

describe("getErrorMessage", () => {
  it.each<[string, unknown, string]>([
    ["an app error record", { type: "DockerError", message: "engine not reachable" }, "engine not reachable"],
    ["an Error", new Error("boom"), "boom"],
    ["plain text", "plugin:fs|read not allowed", "plugin:fs|read not allowed"],
    ["JSON text of a record", '{"type":"Conflict","message":"modified"}', "modified"],
    ["JSON text of a quoted text", '"quoted"', "quoted"],
    ["a nested error field", { error: { message: "inner" } }, "inner"],
    ["an error field holding text", { error: "as text" }, "as text"],
    ["a JSON text with an error field", '{"error":{"error":"deep"}}', "deep"],
    ["a number message", { message: 42 }, "42"],
    ["a number", 7, "7"],
    ["nothing", undefined, "undefined"],
    ["null", null, "null"],
    ["a record without either field", { code: 3 }, '{"code":3}'],
  ])("%s", (_name, error, text) => expect(getErrorMessage(error)).toBe(text));
});

describe("parseAppError", () => {
  it.each<[string, unknown, { message: string; type: string }]>([
    ["an app error record", { type: "ClusterNotFound", message: "no client" }, { message: "no client", type: "ClusterNotFound" }],
    ["a JSON text", '{"type":"Conflict","message":"x"}', { message: "x", type: "Conflict" }],
    ["a record without type", { message: "m" }, { message: "m", type: "Error" }],
    ["a record without message", { type: "T" }, { message: "Unknown error", type: "T" }],
    ["plain text", "refused", { message: "refused", type: "Error" }],
    ["empty text", "", { message: "Unknown error", type: "Error" }],
    ["nothing", undefined, { message: "Unknown error", type: "Error" }],
    ["a number", 5, { message: "Unknown error", type: "Error" }],
    ["a JSON number", "5", { message: "Unknown error", type: "Error" }],
    ["an Error", new Error("e"), { message: "e", type: "Error" }],
  ])("%s", (_name, error, parsed) => expect(parseAppError(error)).toEqual(parsed));
});
