import { describe, expect, it } from "vitest";
import { analysisFileName, analysisRecord, effectiveLayers, imageLabel, LAYER_COLORS, layerRows, totalSize, type HistoryItem } from "./size-rules";

const layer = (Size: number, CreatedBy = ""): HistoryItem => ({ Id: "<missing>", Created: 0, CreatedBy, Tags: null, Size, Comment: "" });

describe("size analysis rules", () => {
  it("shares the total among the layers and colours them in a cycle of thirty", () => {
    const rows = layerRows([layer(300), layer(0), layer(100)]);
    expect(rows.map((r) => r.percentage)).toEqual([75, 0, 25]);
    expect(totalSize(rows)).toBe(400);
    expect(effectiveLayers(rows).map((r) => r.index)).toEqual([0, 2]);
    const many = layerRows(Array.from({ length: 31 }, () => layer(1)));
    expect(LAYER_COLORS).toHaveLength(30);
    expect(many[30].colorIndex).toBe(many[0].colorIndex);
  });

  it("gives layers of an empty image no share and exports what it shows", () => {
    const rows = layerRows([layer(0, "CMD x"), layer(0)]);
    expect(rows.map((r) => r.percentage)).toEqual([0, 0]);
    expect(effectiveLayers(rows)).toEqual([]);
    const third = layerRows([layer(1), layer(2)]);
    const record = analysisRecord(null, third, new Date("2026-01-01T00:00:00Z"));
    expect(record.image).toBeNull();
    expect(Object.keys(record.layers[0])).toEqual(["index", "Id", "Size", "percentage", "CreatedBy", "Created", "Comment", "Tags"]);
    expect(record.layers[0].percentage).toBe(33.33);
    expect(record.summary).toEqual({ totalSize: 3, layerCount: 2, exportedAt: "2026-01-01T00:00:00.000Z" });
  });

  it("labels an image by its first tag or its id", () => {
    const id = "sha256:0123456789abcdef";
    expect(imageLabel(id, [{ Id: id, RepoTags: ["user/app:1.0"] }])).toBe("user/app:1.0");
    expect(imageLabel(id, [])).toBe("0123456789ab");
    expect(analysisFileName("user/app:1.0")).toBe("user-app-1.0-analysis.json");
  });
});
