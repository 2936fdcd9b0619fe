// The application log: the core's log records as the drawer shows them, and whether it is open.
import type { Slice } from "./types";

export interface AppLogEntry {
  id: number;
  timestamp: number;
  level: number;
  message: string;
}

export const APP_LOG_LIMIT = 5000;

export interface AppLogSlice {
  appLogShow: boolean;
  appLogs: AppLogEntry[];
  setAppLogShow(open: boolean): void;
  openAppLog(): void;
  closeAppLog(): void;
  setAppLogs(list: AppLogEntry[]): void;
  addAppLog(entry: { level: number; message: string }): void;
  /** Several records at once, each with the time it arrived in the page. */
  addAppLogs(entries: { level: number; message: string; timestamp: number }[]): void;
}

let nextLogId = 1;

export const createAppLogSlice: Slice<AppLogSlice> = (set, get) => ({
  appLogShow: false,
  appLogs: [],
  setAppLogShow: (appLogShow) => set({ appLogShow }),
  openAppLog: () => set({ appLogShow: true }),
  closeAppLog: () => set({ appLogShow: false }),
  setAppLogs: (appLogs) => set({ appLogs }),
  addAppLog: (entry) => get().addAppLogs([{ ...entry, timestamp: Date.now() }]),
  addAppLogs(entries) {
    const next = [...get().appLogs, ...entries.map((entry) => ({ ...entry, id: nextLogId++ }))];
    set({ appLogs: next.length > APP_LOG_LIMIT ? next.slice(next.length - APP_LOG_LIMIT) : next });
  },
});
