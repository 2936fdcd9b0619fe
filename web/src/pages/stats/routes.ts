import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/stats": () => import("./stats-page") };
