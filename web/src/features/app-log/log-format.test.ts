import { describe, expect, it } from "vitest";
import type { AppLogEntry } from "../../stores/app";
import { countLogs, exportFileName, exportText, filterLogs, levelName, stripControlSequences, withoutPrefix } from "./log-format";

describe("stripControlSequences", () => {
  it.each([
    ["\u001b[32mready\u001b[0m", "ready"],
    ["\u001b[1;31mERROR\u001b[0m: x", "ERROR: x"],
    ["\u009b2Kcleared", "cleared"],
    ["\u001b[?25lhidden cursor", "hidden cursor"],
    ["plain [text] stays", "plain [text] stays"],
  ])("%j becomes %j", (raw, clean) => expect(stripControlSequences(raw)).toBe(clean));
});

describe("withoutPrefix", () => {
  it.each([
    ["[2024-05-01][13:02:03][INFO][tarnowick_lib::commands::logs] started", "started"],
    ["[2024-05-01][13:02:03][WARN]   no target", "no target"],
    ["[2024-05-01][13:02:03][INFO][a::b][extra] keeps the second bracket", "[extra] keeps the second bracket"],
    ["no prefix at all", "no prefix at all"],
    ["[2024-5-1][13:02:03][INFO] malformed date stays", "[2024-5-1][13:02:03][INFO] malformed date stays"],
  ])("%j shows %j", (message, shown) => expect(withoutPrefix(message)).toBe(shown));
});

const entry = (id: number, level: number, message: string, timestamp = Date.UTC(2024, 4, 1, 11, 2, id)): AppLogEntry => ({ id, level, message, timestamp });
const log = [entry(1, 5, "Request TIMEOUT"), entry(2, 3, "timeout ignored"), entry(3, 5, "disk full"), entry(4, 9, "odd"), entry(5, 5, "second timeout")];

describe("filterLogs", () => {
  it.each<[string, number[], string, number[]]>([
    ["all levels, no search: newest first, unknown level hidden", [1, 2, 3, 4, 5], "", [5, 3, 2, 1]],
    ["errors matching timeout in any case", [5], "timeout", [5, 1]],
    ["no level shown", [], "", []],
    ["a search nothing matches", [1, 2, 3, 4, 5], "nothing", []],
  ])("%s", (_name, levels, search, ids) => expect(filterLogs(log, new Set(levels), search).map((e) => e.id)).toEqual(ids));

  it("counts every entry, shown or not, unknown levels in the total only", () => {
    expect(countLogs(log)).toEqual({ total: 5, byLevel: { 1: 0, 2: 0, 3: 1, 4: 0, 5: 3 } });
  });
});

describe("export", () => {
  it("names the file after the UTC time with ':' and '.' replaced", () => {
    expect(exportFileName(new Date(Date.UTC(2024, 4, 1, 11, 2, 3, 456)))).toBe("app-log_2024-05-01T11-02-03-456Z.log");
  });

  it("writes the shown entries oldest first, without a final line feed", () => {
    const shown = filterLogs(log.slice(0, 2), new Set([3, 5]), "");
    expect(exportText(shown)).toBe("[2024-05-01T11:02:01.000Z] [ERROR] Request TIMEOUT\n[2024-05-01T11:02:02.000Z] [INFO] timeout ignored");
  });

  it.each([
    [1, "TRACE"],
    [4, "WARN"],
    [0, "UNKNOWN"],
  ])("level %d is named %s", (level, name) => expect(levelName(level)).toBe(name));
});
