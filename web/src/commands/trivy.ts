// The vulnerability scanner: its installation (with download progress on a channel),
// status, update, removal, folder, and image scans whose news comes as ScanEvent messages.
import { Channel } from "../bridge";
import { invoke } from "./call";
import type * as core from "./generated/types";

export type TrivyStatus = core.TrivyStatus;

export interface TrivyDownloadProgress {
  stage: "checksums" | "downloading" | "verifying" | "extracting" | "complete" | (string & {});
  bytes_downloaded: number;
  total_bytes: number | null;
}

export interface Vulnerability {
  id: string;
  severity: string;
  pkg_name: string;
  installed_version: string;
  fixed_version: string | null;
  title: string | null;
  description: string | null;
  primary_url: string | null;
}

export interface SeveritySummary {
  critical: number;
  high: number;
  medium: number;
  low: number;
  unknown: number;
}

export interface ScanResult {
  target: string;
  vulnerabilities: Vulnerability[];
  summary: SeveritySummary;
}

export type ScanEvent =
  | { type: "Scanning" }
  | { type: "Progress"; message: string }
  | ({ type: "Result" } & ScanResult)
  | { type: "Error"; message: string };

export const trivyCommands = {
  getTrivyStatus: () => invoke("get_trivy_status"),
  installTrivy: (onProgress: (message: TrivyDownloadProgress) => void) =>
    invoke("install_trivy", { channel: new Channel<TrivyDownloadProgress>(onProgress) }),
  updateTrivy: (onProgress: (message: TrivyDownloadProgress) => void) =>
    invoke("update_trivy", { channel: new Channel<TrivyDownloadProgress>(onProgress) }),
  removeTrivy: () => invoke("remove_trivy"),
  openTrivyDir: () => invoke("open_trivy_dir"),
  /** Starts a scan; an empty repository is sent as none. Resolves once the scan has started. */
  scanImage: (image: string, dbRepository: string | null | undefined, onMessage: (message: ScanEvent) => void) =>
    invoke("scan_image", { image, dbRepository: dbRepository ? dbRepository : null, channel: new Channel<ScanEvent>(onMessage) }),
  cancelScan: () => invoke("cancel_scan"),
};
