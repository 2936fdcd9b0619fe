// Where the release notes of a version live on the product's site, a build setting.
const WEBSITE_URL = (import.meta.env.VITE_TARNOWICK_WEBSITE_URL || "https://tarnowick.app").replace(/\/+$/, "");

/** The release notes page for the interface language: the site has Chinese and English ones. */
export function releaseNotesUrl(language: string): string {
  const segment = language.toLowerCase().startsWith("zh") ? "zh" : "en";
  return `${WEBSITE_URL}/${segment}/changelog`;
}
