// The public registry's names, as the build chose them (the core reads the same settings).
const env = import.meta.env;

/** As written in image names. */
export const PUBLIC_REGISTRY_SHORT_NAME = env.VITE_TARNOWICK_PUBLIC_REGISTRY_SHORT_NAME || "docker.io";
/** The index, also the server address of its logins. */
export const PUBLIC_REGISTRY_INDEX_HOST = env.VITE_TARNOWICK_PUBLIC_REGISTRY_INDEX_HOST || "index.docker.io";
/** Where its registry API answers. */
export const PUBLIC_REGISTRY_API_HOST = env.VITE_TARNOWICK_PUBLIC_REGISTRY_API_HOST || "registry-1.docker.io";
/** Every host name an image reference may give the public registry by. */
export const PUBLIC_REGISTRY_HOSTS: ReadonlySet<string> = new Set([
  PUBLIC_REGISTRY_SHORT_NAME,
  PUBLIC_REGISTRY_INDEX_HOST,
  PUBLIC_REGISTRY_API_HOST,
]);
/** The server address its stored logins are kept under. */
export const PUBLIC_REGISTRY_INDEX = `https://${PUBLIC_REGISTRY_INDEX_HOST}/v1/`;
/** Its web pages, where the page links a repository. */
export const HUB_WEB_ORIGIN = (env.VITE_TARNOWICK_HUB_WEB || "https://hub.docker.com").replace(/\/+$/, "");
