// Every path of the main window, each shown inside the layout.
import { lazy } from "react";
import type { RouteObject } from "react-router";
import { servedPage } from "../pages/page-registry";
import { PendingPage } from "./pending-page";
import { RouteErrorRethrow } from "./layout/error-boundary";
import { MainLayout } from "./layout/main-layout";
import { ROUTES } from "../lib/routes";
import { ON_DEMAND_ROUTES, PAGE_ROUTES } from "./routes";

const OnDemandPage = lazy(() => import("./on-demand-page"));

function pageFor(route: string) {
  const Page = servedPage(route);
  if (Page) return <Page />;
  return ON_DEMAND_ROUTES.has(route) ? <OnDemandPage route={route} /> : <PendingPage route={route} />;
}

export const routeTable: RouteObject[] = [
  {
    element: <MainLayout />,
    errorElement: <RouteErrorRethrow />,
    children: PAGE_ROUTES.map((route) =>
      route === ROUTES.index ? { index: true, element: pageFor(route) } : { path: route, element: pageFor(route) },
    ),
  },
];
