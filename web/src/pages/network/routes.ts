import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/network": () => import("./network-page") };
