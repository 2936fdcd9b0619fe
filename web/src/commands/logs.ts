// A container's log: the live stream (batches on a channel), older pages and the export.
import type { Channel } from "../bridge";
import { invoke } from "./call";

/** One line of a live stream or a history page. */
export interface LogEntry {
  id: string;
  timestamp: string;
  stream: "stdout" | "stderr";
  message: string;
}

/** One message of a live stream: 1 to 50 entries. */
export interface LogBatch {
  entries: LogEntry[];
  is_throttled: boolean;
}

/** Every member may be left out; since and until are RFC 3339 texts. */
export interface LogsOption {
  timestamps?: boolean;
  tail?: string;
  since?: string;
  until?: string;
  follow?: boolean;
}

export interface FilterState {
  keyword: string;
  case_sensitive: boolean;
  use_regex: boolean;
}

export interface ExportOption {
  format: "txt" | "json";
  filter?: FilterState;
  since?: string;
  until?: string;
  tail?: string;
  include_ansi?: boolean;
}

export const logCommands = {
  handleLogs: (option: LogsOption, channel: Channel<LogBatch>, containerId: string) =>
    invoke<void>("handle_logs", { option, channel, containerId }),
  stopLogs: (id: string) => invoke<void>("stop_logs", { id }),
  loadMoreLogs: (containerId: string, olderThan: string, option: LogsOption) =>
    invoke<LogEntry[]>("load_more_logs", { containerId, olderThan, option }),
  /** Rejects with a plain text. */
  exportLogs: (containerId: string, savePath: string, option: ExportOption) =>
    invoke<void>("handle_export_logs", { containerId, savePath, option }),
};
