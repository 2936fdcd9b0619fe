import { describe, expect, it } from "vitest";
import {
  applyPullMessage,
  dateText,
  pullPercentage,
  pullReference,
  repositoryPagePath,
  repositoryTitle,
  searchRowImage,
  shortCount,
  sizeText,
  tagPlatforms,
  type LayerProgress,
} from "./hub-rules";

describe("row references", () => {
  it.each([
    ["nginx", undefined, { namespace: "library", name: "nginx" }, "nginx:latest", "nginx", "/_/nginx"],
    ["team/app", "2.0", { namespace: "team", name: "app" }, "team/app:2.0", "team/app", "/r/team/app"],
    ["127.0.0.1:5000/app", null, { namespace: "127.0.0.1:5000", name: "app" }, "127.0.0.1:5000/app:latest", "127.0.0.1:5000/app", "/r/127.0.0.1:5000/app"],
    [null, undefined, { namespace: "library", name: "" }, ":latest", "", "/_/"],
  ])("%s with tag %s", (repoName, tag, key, reference, title, path) => {
    expect(searchRowImage(repoName)).toEqual(key);
    expect(pullReference(key, tag)).toBe(reference);
    expect(repositoryTitle(key)).toBe(title);
    expect(repositoryPagePath(key)).toBe(path);
  });
});

describe("display forms", () => {
  it.each([
    [null, "-"],
    [999, "999"],
    [1000, "1.0K"],
    [1_250_000, "1.3M"],
    [1_000_000_000, "1.0B"],
  ])("short count of %s", (value, text) => expect(shortCount(value)).toBe(text));

  it.each([
    [null, "-"],
    [0, "0 B"],
    [1536, "1.5 KB"],
    [5 * 1024 ** 2, "5.0 MB"],
    [3 * 1024 ** 3, "3.0 GB"],
  ])("size of %s", (value, text) => expect(sizeText(value)).toBe(text));

  it("dates: empty is a dash, an unreadable text stays as it is", () => {
    expect(dateText("")).toBe("-");
    expect(dateText("not a date")).toBe("not a date");
    expect(dateText("2026-03-04T05:06:07Z", "en-US")).toBe("Mar 4, 2026");
  });

  it("platforms: Linux bare, others with their system, duplicates and nameless images dropped", () => {
    expect(
      tagPlatforms([
        { architecture: "arm64", os: "linux" },
        { architecture: "amd64", os: "linux" },
        { architecture: "amd64", os: "windows" },
        { architecture: "amd64", os: null },
        { architecture: null, os: "linux" },
      ]),
    ).toEqual(["amd64", "arm64", "windows/amd64"]);
    expect(tagPlatforms(null)).toEqual([]);
  });
});

describe("pull progress", () => {
  const run = (messages: Parameters<typeof applyPullMessage>[1][]) =>
    messages.reduce<Record<string, LayerProgress>>((layers, m) => applyPullMessage(layers, m), {});

  it("has no percentage before a layer is known", () => {
    expect(pullPercentage(run([{ status: "Pulling from team/app" }]))).toBeUndefined();
  });

  it("weighs each layer by its state", () => {
    const layers = run([
      { id: "a", status: "Downloading", progress_detail: { current: 50, total: 200 } },
      { id: "b", status: "Downloading", progress_detail: { current: 50, total: 200 } },
      { id: "c", status: "Pull complete" },
    ]);
    expect(pullPercentage(layers)).toBe(42);
  });

  it.each([
    ["Already exists", {}, 100],
    ["Extracting", {}, 75],
    ["Extracting", { current: 100, total: 100 }, 100],
    ["Verifying Checksum", {}, 50],
    ["Downloading", {}, 10],
    ["Waiting", {}, 0],
    ["Pulling fs layer", {}, 0],
    ["something else", { current: 1, total: 4 }, 25],
    ["something else", { current: 9, total: 0 }, 0],
  ])("a layer %s %j counts %d", (status, detail, percent) => {
    expect(pullPercentage(run([{ id: "a", status, progress_detail: detail }]))).toBe(percent);
  });

  it("keeps a layer's last status and counts when a message leaves them out", () => {
    const layers = run([
      { id: "a", status: "Downloading", progress_detail: { current: 10, total: 100 } },
      { id: "a", progress_detail: { current: 100 } },
    ]);
    expect(layers.a).toEqual({ status: "Downloading", current: 100, total: 100 });
  });
});
