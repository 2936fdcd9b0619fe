import type { PageRoutes } from "../page-registry";

export const pageRoutes: PageRoutes = {
  "/image": () => import("./image-page"),
  "/image/build": () => import("./build/build-history-page"),
  "/image/size": () => import("./size-page"),
};
