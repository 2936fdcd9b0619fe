// The language the frame was last drawn in, kept in local storage so that the next start
// paints its first frame in it: the entry document's inline script picks the pre-rendered
// frame of this language, and the page starts in it until the stored settings are read.
export const BOOT_LANGUAGE_KEY = "bootLanguage";

export function readBootLanguage(): string | null {
  try {
    return window.localStorage.getItem(BOOT_LANGUAGE_KEY);
  } catch {
    return null;
  }
}

export function rememberBootLanguage(language: string): void {
  try {
    window.localStorage.setItem(BOOT_LANGUAGE_KEY, language);
  } catch {
    // The next start paints its first frame in English.
  }
}
