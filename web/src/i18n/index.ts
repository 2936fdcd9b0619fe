import i18next from "i18next";
import { initReactI18next } from "react-i18next";
import en from "./locales/en";
import es from "./locales/es";
import ja from "./locales/ja";
import zh from "./locales/zh";
import { readBootLanguage, rememberBootLanguage } from "./boot-language";
import { withGroups } from "./groups";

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

export const resources = {
  en: withGroups(en, "en"),
  zh: withGroups(zh, "zh"),
  ja: withGroups(ja, "ja"),
  es: withGroups(es, "es"),
};

/** Run once by the entry script, before either window's page code loads. */
export function initI18n(): void {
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
  if (code in resources) rememberBootLanguage(code);
  return i18n.changeLanguage(code);
}
