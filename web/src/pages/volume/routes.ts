import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = {
  "/volume": () => import("./volume-page"),
  "/volume/:volumeName/browse": () => import("./volume-browser-page"),
};
