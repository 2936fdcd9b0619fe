import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/events": () => import("./events-page") };
