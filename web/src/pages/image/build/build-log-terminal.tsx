// A build's output in a terminal: a stored record's log on the history page, or a running
// build's live output in the dialog, which also stores what arrives into the build's record.
import { useEffect, useRef } from "react";
import type { Terminal } from "@xterm/xterm";
import { HIDE_CURSOR, TerminalView } from "../../../components/terminal-view";
import { useSettingsStore } from "../../../stores/settings-store";
import { bannerText, LogBatcher, logItemText, type BuildLogItem } from "./build-log";

export interface BuildLogTerminalProps {
  items: BuildLogItem[];
  recordId?: string;
  /** Given for a live build: where its items are stored. */
  store?(recordId: string, items: BuildLogItem[]): void;
  /** While on, items are stored in batches; when it goes off, the rest is stored at once. */
  running?: boolean;
}

export function BuildLogTerminal({ items, recordId, store, running = false }: BuildLogTerminalProps) {
  const settings = useSettingsStore.use.terminalSettings();
  const themeId = useSettingsStore.use.terminalTheme();
  const terminal = useRef<Terminal | null>(null);
  const written = useRef(0);
  const shownRecord = useRef(recordId);
  const itemsRef = useRef(items);
  itemsRef.current = items;

  const rewrite = (term: Terminal) => {
    term.reset();
    term.write(HIDE_CURSOR + bannerText());
    written.current = 0;
  };
  const writeNew = (term: Terminal) => {
    const list = itemsRef.current;
    if (list.length < written.current) rewrite(term);
    const text = list.slice(written.current).map(logItemText).join("");
    written.current = list.length;
    if (text) term.write(text, () => term.scrollToBottom());
  };

  useEffect(() => {
    const term = terminal.current;
    if (!term) return;
    if (shownRecord.current !== recordId) {
      shownRecord.current = recordId;
      rewrite(term);
    }
    writeNew(term);
  }, [items, recordId]); // eslint-disable-line react-hooks/exhaustive-deps

  // Storing does not wait for the terminal: output that arrives before it is drawn is still kept.
  const batcher = useRef<{ id: string; queue: LogBatcher; queued: number } | null>(null);
  const storeRef = useRef(store);
  storeRef.current = store;
  useEffect(() => {
    if (!recordId || !storeRef.current) return;
    const queue = new LogBatcher((batch) => storeRef.current?.(recordId, batch));
    batcher.current = { id: recordId, queue, queued: 0 };
    return () => {
      queue.flush();
      batcher.current = null;
    };
  }, [recordId]);
  useEffect(() => {
    const current = batcher.current;
    if (!current) return;
    if (items.length < current.queued) current.queued = 0;
    current.queue.add(items.slice(current.queued));
    current.queued = items.length;
    if (!running) current.queue.flush();
  }, [items, running, recordId]);

  return (
    <TerminalView
      settings={settings}
      themeId={themeId}
      className="h-full min-h-64 w-full overflow-hidden rounded-md"
      onReady={(term) => {
        terminal.current = term;
        shownRecord.current = recordId;
        rewrite(term);
        writeNew(term);
      }}
    />
  );
}
