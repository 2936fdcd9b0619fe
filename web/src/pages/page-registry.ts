// The pages that exist, found at build time: each feature folder's routes.ts names the
// routes it serves (pages/<feature>/routes.ts, `export const pageRoutes: PageRoutes`).
// A route nobody serves shows its frame only.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";

export type PageLoader = () => Promise<{ default: ComponentType }>;
export type PageRoutes = Record<string, PageLoader>;

const modules = import.meta.glob<{ pageRoutes: PageRoutes }>("./*/routes.ts", { eager: true });

function collect(): Map<string, LazyExoticComponent<ComponentType>> {
  const out = new Map<string, LazyExoticComponent<ComponentType>>();
  for (const [file, module] of Object.entries(modules)) {
    for (const [route, load] of Object.entries(module.pageRoutes)) {
      if (out.has(route)) throw new Error(`route ${route} is served twice (${file})`);
      out.set(route, lazy(load));
    }
  }
  return out;
}

const PAGES = collect();

/** The page component of a route, or undefined while no feature serves it. */
export function servedPage(route: string): LazyExoticComponent<ComponentType> | undefined {
  return PAGES.get(route);
}
