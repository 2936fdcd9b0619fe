/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The product's web site, a build setting (CMake's TARNOWICK_WEBSITE_URL). */
  readonly VITE_TARNOWICK_WEBSITE_URL?: string;
  /** The public registry's names and web pages, build settings (CMake's TARNOWICK_PUBLIC_REGISTRY_*, TARNOWICK_HUB_WEB). */
  readonly VITE_TARNOWICK_PUBLIC_REGISTRY_SHORT_NAME?: string;
  readonly VITE_TARNOWICK_PUBLIC_REGISTRY_INDEX_HOST?: string;
  readonly VITE_TARNOWICK_PUBLIC_REGISTRY_API_HOST?: string;
  readonly VITE_TARNOWICK_HUB_WEB?: string;
}
