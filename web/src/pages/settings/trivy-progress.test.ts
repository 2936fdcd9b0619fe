import { describe, expect, it } from "vitest";
import { installBarValue, installSizeText } from "./trivy-progress";

describe("the settings section's install progress", () => {
  it.each([
    [{ stage: "checksums", bytes_downloaded: 0, total_bytes: null }, 5, null],
    [{ stage: "downloading", bytes_downloaded: 0, total_bytes: null }, 0, null],
    [{ stage: "downloading", bytes_downloaded: 0, total_bytes: 80 }, 0, "0MB / 0MB"],
    [{ stage: "downloading", bytes_downloaded: 20, total_bytes: 80 }, 20, "0MB / 0MB"],
    [{ stage: "downloading", bytes_downloaded: 1_572_864, total_bytes: 3_145_728 }, 40, "2MB / 3MB"],
    [{ stage: "verifying", bytes_downloaded: 80, total_bytes: 80 }, 85, null],
    [{ stage: "extracting", bytes_downloaded: 80, total_bytes: 80 }, 90, null],
    [{ stage: "complete", bytes_downloaded: 80, total_bytes: 80 }, 100, null],
  ])("%j shows %d and %s", (progress, bar, size) => {
    expect(installBarValue(progress)).toBe(bar);
    expect(installSizeText(progress)).toBe(size);
  });
});
