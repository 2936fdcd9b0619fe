// The window's translation instance, without any tables: each window's bundle brings
// the tables it shows. The palette's page needs only the base tables, so the feature
// groups (most of the text of the main window) stay out of its page.
import i18next, { type Resource } from "i18next";
import { initReactI18next } from "react-i18next";
import { readBootLanguage, rememberBootLanguage } from "./boot-language";

export const languages = [
  { value: "en", label: "English" },
  { value: "zh", label: "中文" },
  { value: "ja", label: "日本語" },
  { value: "es", label: "Español" },
] as const;

export type Language = (typeof languages)[number];
export type LanguageCode = Language["value"];

/** The window's one translation instance; every view and lookup of the page uses it. */
export const i18n = i18next.createInstance();

const isLanguage = (code: string) => languages.some((l) => l.value === code);

/** Run once by the window's bundle, before its page code renders anything. */
export function initI18nWith(resources: Resource): void {
  const boot = readBootLanguage();
  // The tables are in memory, so with initAsync off they are ready when this returns.
  void i18n.use(initReactI18next).init({
    resources,
    lng: boot && boot in resources ? boot : "en",
    fallbackLng: "en",
    ns: ["translation", "kubernetes"],
    defaultNS: "translation",
    // Views insert the finished text as plain text, so nothing needs escaping here.
    interpolation: { escapeValue: false },
    initAsync: false,
  });
}

export function changeLanguage(code: string): Promise<unknown> {
  if (isLanguage(code)) rememberBootLanguage(code);
  return i18n.changeLanguage(code);
}
