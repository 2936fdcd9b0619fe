import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/process": () => import("./process-page") };
