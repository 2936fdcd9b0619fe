// How a scan's messages move the scan dialog's progress: four stages in order, a
// percentage that never goes back, and the text of the task at hand.
import type { TrivyDownloadProgress, Vulnerability } from "../../../commands/trivy";

export const SCAN_STAGES = ["prepare", "database", "analyze", "finalize"] as const;
export type ScanStage = (typeof SCAN_STAGES)[number];

export interface ScanProgress {
  stage: ScanStage;
  percentage: number;
  task: string | null;
}

export const START_PROGRESS: ScanProgress = { stage: "prepare", percentage: 14, task: null };

const has = (text: string, words: string[]) => words.some((w) => text.includes(w));

/** The stage a scanner line speaks of (plain substrings, so "os" matches inside words too). */
export function classifyProgress(message: string): ScanStage {
  const text = message.toLowerCase();
  if (!text) return "prepare";
  if (has(text, ["checksum", "database", "db", "mirror", "download", "extract", "verify"])) return "database";
  if (has(text, ["artifact", "os", "package", "layer", "analysis", "analyz", "scan"])) return "analyze";
  if (has(text, ["result", "report", "summary", "render"])) return "finalize";
  return "database";
}

export function progressPercentage(message: string, stage: ScanStage): number {
  if (stage === "prepare") return 14;
  const text = message.toLowerCase();
  if (!text) return 18;
  if (text.includes("checksum")) return 26;
  if (text.includes("download")) return 48;
  if (text.includes("verify")) return 62;
  if (text.includes("extract")) return 72;
  if (stage === "analyze") return 84;
  if (stage === "finalize") return 94;
  return 38;
}

const rank = (stage: ScanStage) => SCAN_STAGES.indexOf(stage);

/** A "Progress" message applied: stage and percentage only move forward. */
export function applyProgress(current: ScanProgress, message: string): ScanProgress {
  const stage = classifyProgress(message);
  const percentage = progressPercentage(message, stage);
  const keepText = rank(stage) < rank(current.stage) && percentage < current.percentage;
  return {
    stage: rank(stage) > rank(current.stage) ? stage : current.stage,
    percentage: Math.max(current.percentage, percentage),
    task: keepText ? current.task : message,
  };
}

export type StageStatus = "complete" | "active" | "pending";

export function stageStatus(stage: ScanStage, current: ScanStage, completed: boolean): StageStatus {
  if (completed && stage === "finalize") return "complete";
  if (rank(stage) < rank(current)) return "complete";
  return stage === current ? "active" : "pending";
}

export const SEVERITY_FILTERS = ["ALL", "CRITICAL", "HIGH", "MEDIUM", "LOW", "UNKNOWN"] as const;
export type SeverityFilter = (typeof SEVERITY_FILTERS)[number];

const SEVERITY_RANK: Record<string, number> = { CRITICAL: 0, HIGH: 1, MEDIUM: 2, LOW: 3, UNKNOWN: 4 };
const severityRank = (severity: string) => SEVERITY_RANK[severity.toUpperCase()] ?? 99;

/** Findings in the order the table shows them, and the rows of each filter, which keep that order. */
export type SeverityGroups = Record<SeverityFilter, Vulnerability[]>;

/**
 * The findings by severity rank, report order kept within a rank, and each severity's rows: one
 * pass when a result arrives, so that choosing a filter costs nothing with 100,000 findings.
 */
export function groupBySeverity(vulnerabilities: Vulnerability[]): SeverityGroups {
  const ranks: Vulnerability[][] = [[], [], [], [], [], []];
  for (const v of vulnerabilities) ranks[Math.min(severityRank(v.severity), ranks.length - 1)].push(v);
  const [CRITICAL, HIGH, MEDIUM, LOW, UNKNOWN] = ranks;
  return { ALL: ranks.flat(), CRITICAL, HIGH, MEDIUM, LOW, UNKNOWN };
}

/** The colour class of a severity: critical red, high orange, medium yellow, low blue, else grey. */
export function severityTone(severity: string): string {
  switch (severity.toUpperCase()) {
    case "CRITICAL":
      return "bg-red-600 text-white";
    case "HIGH":
      return "bg-orange-500 text-white";
    case "MEDIUM":
      return "bg-yellow-400 text-black";
    case "LOW":
      return "bg-blue-500 text-white";
    default:
      return "bg-gray-400 text-white";
  }
}

/** The install dialog's percentage for a download message. */
export function installPercentage(progress: TrivyDownloadProgress): number {
  switch (progress.stage) {
    case "checksums":
      return 8;
    case "downloading":
      if (!progress.total_bytes) return 12;
      return Math.min(80, Math.max(12, Math.round(12 + (68 * progress.bytes_downloaded) / progress.total_bytes)));
    case "verifying":
      return 88;
    case "extracting":
      return 94;
    case "complete":
      return 100;
    default:
      return 0;
  }
}
