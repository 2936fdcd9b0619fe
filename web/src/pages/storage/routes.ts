import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/storage": () => import("./storage-page") };
