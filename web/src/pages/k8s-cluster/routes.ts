import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/k8s/cluster": () => import("./cluster-page") };
