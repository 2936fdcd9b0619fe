import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = {
  "/container": () => import("./container-page"),
  "/info": () => import("./inspect/inspect-page"),
};
