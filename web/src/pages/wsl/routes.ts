import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = { "/wsl": () => import("./wsl-page") };
