import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/terminal": () => import("./terminal-page") };
