import en from "./locales/en";
import es from "./locales/es";
import ja from "./locales/ja";
import zh from "./locales/zh";
import { withGroups } from "./groups";
import { initI18nWith } from "./instance";

export { changeLanguage, i18n, languages } from "./instance";
export type { Language, LanguageCode } from "./instance";

/** The main window's tables: the base tables of each language with every feature group's keys. */
export const resources = {
  en: withGroups(en, "en"),
  zh: withGroups(zh, "zh"),
  ja: withGroups(ja, "ja"),
  es: withGroups(es, "es"),
};

/** Run once by the main window's bundle, before its page code loads. */
export function initI18n(): void {
  initI18nWith(resources);
}
