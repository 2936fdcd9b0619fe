import { describe, expect, it } from "vitest";
import { formatBytes, formatBytesOneDecimal, formatRate, formatRelativeTime, formatShortMemory } from "./format";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [-5, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [1048576, "1 MB"],
    [1234567, "1.18 MB"],
    [1073741824 * 1.25, "1.25 GB"],
    [1024 ** 4 * 3, "3 TB"],
    [1024 ** 5 * 2, "2048 TB"],
  ])("%d bytes give %s", (n, text) => expect(formatBytes(n)).toBe(text));
});

describe("formatBytesOneDecimal", () => {
  it.each([
    [0, "0 B"],
    [-1, "0 B"],
    [512, "512 B"],
    [1536, "1.5 KB"],
    [536870912, "512.0 MB"],
    [1073741824 * 1.25, "1.3 GB"],
  ])("%d bytes give %s", (n, text) => expect(formatBytesOneDecimal(n)).toBe(text));
});

describe("formatRate", () => {
  it.each([
    [0, "0", "B/s"],
    [-1, "0", "B/s"],
    [1536, "1.5", "KB/s"],
    [1048576, "1.0", "MB/s"],
    [100, "100.0", "B/s"],
    [1024 * 1.999, "2.0", "KB/s"],
  ])("%d B/s gives %s %s", (n, value, unit) => expect(formatRate(n)).toEqual({ value, unit }));
});

describe("formatRelativeTime", () => {
  const now = 1_700_000_000_000;
  const ago = (s: number) => formatRelativeTime(now / 1000 - s, now);
  it.each([
    [0, "just now"],
    [59, "just now"],
    [60, "1 minute ago"],
    [90, "1 minute ago"],
    [119, "1 minute ago"],
    [120, "2 minutes ago"],
    [3600, "1 hour ago"],
    [86400 * 2, "2 days ago"],
    [86400 * 7, "1 week ago"],
    [86400 * 8, "1 week ago"],
    [86400 * 29, "4 weeks ago"],
    [86400 * 40, "1 month ago"],
    [86400 * 45, "1 month ago"],
    [86400 * 365, "1 year ago"],
    [86400 * 800, "2 years ago"],
  ])("%d seconds ago reads %s", (s, text) => expect(ago(s)).toBe(text));
});

describe("formatShortMemory", () => {
  it.each([
    [512, "512"],
    [1023, "1023"],
    [1024, "1K"],
    [12 * 1024 + 511, "12K"],
    [12 * 1024 + 512, "13K"],
    [1572864, "2M"],
    [1073741824, "1.0G"],
    [1610612736, "1.5G"],
    [2 * 1073741824, "2.0G"],
  ])("%d bytes give %s", (n, text) => expect(formatShortMemory(n)).toBe(text));
});
