// The palette has no settings store of its own: it reads the main window's stored
// settings and takes over their language, now and on every later change.
import { useEffect } from "react";
import { loadStore, onStoreChange } from "../../api/store";
import { changeLanguage } from "../../bridge";
import { SETTINGS_FILE, SETTINGS_KEY } from "../../stores/settings-file";

function applyLanguage(stored: unknown): void {
  const language = stored && typeof stored === "object" ? (stored as { language?: unknown }).language : undefined;
  if (typeof language === "string" && language) void changeLanguage(language);
}

export function usePaletteLanguage(): void {
  useEffect(() => {
    let ended = false;
    let stop: (() => Promise<void>) | null = null;
    (async () => {
      const store = await loadStore(SETTINGS_FILE);
      const stored = await store.get(SETTINGS_KEY);
      if (ended) return;
      applyLanguage(stored);
      const unlisten = await onStoreChange((change) => {
        if (change.path === SETTINGS_FILE && change.key === SETTINGS_KEY) applyLanguage(change.value);
      });
      if (ended) void unlisten();
      else stop = unlisten;
    })().catch(() => {
      // Unreadable settings: the palette stays in English until it is loaded again.
    });
    return () => {
      ended = true;
      void stop?.();
    };
  }, []);
}
