import { useEffect } from "react";
import { onLogRecord } from "../../api/events";
import { useAppStore } from "../../stores/app";
import { stripControlSequences } from "./log-format";

/** Keeps every record of the core's log feed that arrives while the drawer is mounted. */
export function useLogFeed(): void {
  useEffect(() => {
    const listening = onLogRecord(({ level, message }) => {
      useAppStore.getState().addAppLog({ level, message: stripControlSequences(String(message ?? "")) });
    }).catch(() => null);
    return () => {
      void listening.then((unlisten) => unlisten?.());
    };
  }, []);
}
