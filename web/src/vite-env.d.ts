/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The product's web site, a build setting (CMake's TARNOWICK_WEBSITE_URL). */
  readonly VITE_TARNOWICK_WEBSITE_URL?: string;
}
