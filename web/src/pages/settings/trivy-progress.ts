// What the External Tools section shows of an installation's progress message.
import type { TrivyDownloadProgress } from "../../commands/trivy";

const MIB = 1_048_576;

/** The bar's value: fixed steps after the download, 80 % spread over the download itself. */
export function installBarValue(progress: TrivyDownloadProgress): number {
  if (progress.stage === "complete") return 100;
  if (progress.stage === "extracting") return 90;
  if (progress.stage === "verifying") return 85;
  if (progress.total_bytes && progress.bytes_downloaded) return Math.round((80 * progress.bytes_downloaded) / progress.total_bytes);
  return progress.stage === "checksums" ? 5 : 0;
}

/** "12MB / 45MB" while downloading with a known size; each side rounded on its own. */
export function installSizeText(progress: TrivyDownloadProgress): string | null {
  if (progress.stage !== "downloading" || !progress.total_bytes) return null;
  return `${Math.round(progress.bytes_downloaded / MIB)}MB / ${Math.round(progress.total_bytes / MIB)}MB`;
}
