import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/file": () => import("./file-page") };
