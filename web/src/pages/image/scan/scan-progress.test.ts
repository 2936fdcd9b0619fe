import { describe, expect, it } from "vitest";
import type { Vulnerability } from "../../../commands/trivy";
import { START_PROGRESS, applyProgress, classifyProgress, groupBySeverity, installPercentage, progressPercentage, stageStatus } from "./scan-progress";

describe("a scanner line", () => {
  it.each([
    ["", "prepare", 14],
    ["Fetching checksum list", "database", 26],
    ["[vulndb] Downloading vulnerability DB...", "database", 48],
    ["12.5 KiB / 75 KiB [--->___] 16% ? p/s ?", "database", 38],
    ["Verifying signature", "database", 62],
    ["Extracting archive", "database", 72],
    ["Mirror selected", "database", 38],
    ["Detected OS family=none", "analyze", 84],
    ["Number of language-specific files", "database", 38],
    ["Counting packages", "analyze", 84],
    ["Scanning image layers", "analyze", 84],
    ["rendering the report", "finalize", 94],
    ["Summary written", "finalize", 94],
    ["something else entirely", "database", 38],
  ] as const)("%j is stage %s at %d %%", (message, stage, percentage) => {
    expect(classifyProgress(message)).toBe(stage);
    expect(progressPercentage(message, classifyProgress(message))).toBe(percentage);
  });

  it("never moves the stage or the percentage back, and keeps the text only for a line behind on both", () => {
    const analyzing = applyProgress(START_PROGRESS, "Analyzing layers");
    expect(analyzing).toEqual({ stage: "analyze", percentage: 84, task: "Analyzing layers" });
    // Behind in stage and in percentage: the text stays.
    expect(applyProgress(analyzing, "Downloading DB")).toEqual(analyzing);
    // Behind in stage only, not below in percentage: the text changes.
    const finalizing = applyProgress(analyzing, "writing the report");
    expect(applyProgress({ ...finalizing, percentage: 20 }, "Downloading DB")).toEqual({ stage: "finalize", percentage: 48, task: "Downloading DB" });
  });
});

describe("the install dialog's percentage", () => {
  it.each([
    [{ stage: "checksums", bytes_downloaded: 0, total_bytes: null }, 8],
    [{ stage: "downloading", bytes_downloaded: 0, total_bytes: null }, 12],
    [{ stage: "downloading", bytes_downloaded: 5, total_bytes: 0 }, 12],
    [{ stage: "downloading", bytes_downloaded: 0, total_bytes: 100 }, 12],
    [{ stage: "downloading", bytes_downloaded: 50, total_bytes: 100 }, 46],
    [{ stage: "downloading", bytes_downloaded: 100, total_bytes: 100 }, 80],
    [{ stage: "downloading", bytes_downloaded: 500, total_bytes: 100 }, 80],
    [{ stage: "verifying", bytes_downloaded: 1, total_bytes: 1 }, 88],
    [{ stage: "extracting", bytes_downloaded: 1, total_bytes: 1 }, 94],
    [{ stage: "complete", bytes_downloaded: 1, total_bytes: 1 }, 100],
    [{ stage: "other", bytes_downloaded: 1, total_bytes: 1 }, 0],
  ])("%j is %d", (progress, percentage) => expect(installPercentage(progress)).toBe(percentage));
});

const v = (id: string, severity: string): Vulnerability => ({
  id,
  severity,
  pkg_name: "p",
  installed_version: "1",
  fixed_version: null,
  title: null,
  description: null,
  primary_url: null,
});

describe("the findings table's rows", () => {
  const all = [v("a", "low"), v("b", "NEGLIGIBLE"), v("c", "critical"), v("d", "UNKNOWN"), v("e", "LOW"), v("f", "High")];
  it.each([
    ["ALL", ["c", "f", "a", "e", "d", "b"]],
    ["CRITICAL", ["c"]],
    ["LOW", ["a", "e"]],
    ["UNKNOWN", ["d"]],
    ["MEDIUM", []],
  ] as const)("under %s", (filter, ids) => expect(groupBySeverity(all)[filter].map((r) => r.id)).toEqual(ids));

  it("marks the stages before the current one complete, and finalize once a result completed", () => {
    expect(["prepare", "database", "analyze", "finalize"].map((s) => stageStatus(s as never, "analyze", false))).toEqual([
      "complete",
      "complete",
      "active",
      "pending",
    ]);
    expect(stageStatus("finalize", "finalize", true)).toBe("complete");
  });
});
