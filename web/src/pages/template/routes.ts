import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/template": () => import("./templates-page") };
