import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/host": () => import("./hosts-page") };
