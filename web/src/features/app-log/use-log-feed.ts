import { useEffect } from "react";
import { onLogRecord } from "../../api/events";
import { useAppStore } from "../../stores/app";
import { APP_LOG_LIMIT } from "../../stores/app/app-log";
import { stripControlSequences } from "./log-format";

/** Records that arrive within this time reach the list together: a burst redraws the drawer once. */
export const LOG_BATCH_MS = 50;

/** Keeps every record of the core's log feed that arrives while the drawer is mounted. */
export function useLogFeed(): void {
  useEffect(() => {
    let pending: { level: number; message: string; timestamp: number }[] = [];
    let timer: ReturnType<typeof setTimeout> | undefined;
    const flush = () => {
      timer = undefined;
      const batch = pending;
      pending = [];
      if (batch.length) useAppStore.getState().addAppLogs(batch);
    };
    const listening = onLogRecord(({ level, message }) => {
      pending.push({ level, message: stripControlSequences(String(message ?? "")), timestamp: Date.now() });
      // The list keeps the newest records only, so a batch needs no more.
      if (pending.length > APP_LOG_LIMIT) pending.splice(0, pending.length - APP_LOG_LIMIT);
      timer ??= setTimeout(flush, LOG_BATCH_MS);
    }).catch(() => null);
    return () => {
      clearTimeout(timer);
      flush();
      void listening.then((unlisten) => unlisten?.());
    };
  }, []);
}
