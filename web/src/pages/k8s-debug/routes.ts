import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/k8s/debug": () => import("./debug-page") };
