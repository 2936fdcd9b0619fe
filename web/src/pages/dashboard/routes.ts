import type { PageRoutes } from "../page-registry";

const dashboard = () => import("./dashboard-page");

export const pageRoutes: PageRoutes = { "/": dashboard, "/dashboard": dashboard };
