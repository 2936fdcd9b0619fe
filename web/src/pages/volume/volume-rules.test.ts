import { describe, expect, it } from "vitest";
import type { VolumeSummary } from "../../commands/volume";
import { createVolumeConfig, matchesSearch, resolvePath, sizeText, usageOf } from "./volume-rules";

const volume = (extra: Partial<VolumeSummary>): VolumeSummary => ({ Name: "db", Driver: "local", Mountpoint: "/var/lib/docker/volumes/db/_data", Labels: {}, Options: {}, ...extra });

describe("the browser's paths", () => {
  it.each([
    ["/", "/data"],
    ["/data", "/data"],
    ["/data/", "/data"],
    ["/data/a", "/data/a"],
    ["/etc", "/data/etc"],
    ["/database", "/data/database"],
    ["/data/../etc", "/data/etc"],
    ["/data/a/../../../..", "/data"],
    ["/data/./a//b", "/data/a/b"],
    ["/data/data/x", "/data/data/x"],
    ["../../etc/passwd", "/data/etc/passwd"],
    ["/data/a b#c", "/data/a b#c"],
  ])("%s is sent as %s", (path, sent) => {
    expect(resolvePath(path)).toBe(sent);
  });
});

describe("the Volumes page's figures", () => {
  const usage = { db: { Size: 1572864, RefCount: 2 } };
  it("takes usage from the engine's record first, then from the disk usage summary by name", () => {
    expect(usageOf(volume({ UsageData: { Size: 5, RefCount: 0 } }), usage)).toEqual({ Size: 5, RefCount: 0 });
    expect(usageOf(volume({}), usage)).toEqual(usage.db);
    expect(usageOf(volume({ Name: "other" }), usage)).toBeUndefined();
    expect(usageOf(volume({}), null)).toBeUndefined();
  });
  it.each([
    [undefined, "-"],
    [{ Size: 0, RefCount: 1 }, "-"],
    [{ Size: -1, RefCount: -1 }, "-"],
    [{ Size: 1572864, RefCount: 0 }, "1.50 MB"],
  ])("shows the size of %j as %s", (u, text) => {
    expect(sizeText(u)).toBe(text);
  });
  it("searches name, driver, scope and mountpoint ignoring case and blanks around the text", () => {
    const v = volume({ Scope: "local" });
    expect(matchesSearch(v, "   ")).toBe(true);
    expect(matchesSearch(v, " VOLUMES ")).toBe(true);
    expect(matchesSearch(v, "nfs")).toBe(false);
    expect(matchesSearch(volume({ Driver: undefined as unknown as string }), "x")).toBe(false);
  });
});

describe("the create dialog's config", () => {
  it.each([
    ["only a name, trimmed", { name: "  data  ", labels: [], options: [] }, { name: "data", driver: "local" }],
    [
      "rows with a blank side dropped, a later key winning",
      {
        name: "v",
        labels: [
          { key: "team", value: "a" },
          { key: "tier", value: "  " },
          { key: " team ", value: " b " },
        ],
        options: [{ key: "", value: "x" }],
      },
      { name: "v", driver: "local", labels: { team: "b" } },
    ],
    [
      "driver options under the core's key",
      { name: "v", labels: [], options: [{ key: "type", value: "tmpfs" }] },
      { name: "v", driver: "local", driver_opts: { type: "tmpfs" } },
    ],
  ])("%s", (_, input, config) => {
    expect(createVolumeConfig({ driver: "local", ...input })).toEqual(config);
  });
});
