import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/logs": () => import("./logs-page") };
