import { describe, expect, it } from "vitest";
import { sameValue } from "./same-value";

const usage = { memoryTotalMb: 7900, memoryUsedMb: 812, diskUsagePercent: "3%", processes: [{ name: "dockerd", pid: 41, memoryKb: 70000 }] };

describe("sameValue", () => {
  it.each([
    ["equal records read twice", usage, structuredClone(usage), true],
    ["one figure changed deep inside", usage, { ...usage, processes: [{ name: "dockerd", pid: 41, memoryKb: 70004 }] }, false],
    ["a process more", usage, { ...usage, processes: [...usage.processes, { name: "containerd", pid: 42, memoryKb: 30000 }] }, false],
    ["a field missing on one side though its value is undefined", { a: 1, b: undefined }, { a: 1, c: undefined }, false],
    ["an array against an object with its indexes", [1, 2], { 0: 1, 1: 2 }, false],
    ["null against an empty object", null, {}, false],
    ["NaN read twice", { cpu: NaN }, { cpu: NaN }, true],
    ["a number against its text", { size: 1 }, { size: "1" }, false],
  ])("%s", (_, a, b, same) => {
    expect(sameValue(a, b)).toBe(same);
    expect(sameValue(b, a)).toBe(same);
  });
});
