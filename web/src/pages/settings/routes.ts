import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/settings": () => import("./settings-page") };
