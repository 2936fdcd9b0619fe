import type { StoreApi, UseBoundStore } from "zustand";

type WithSelectors<S> = S extends { getState: () => infer T } ? S & { use: { [K in keyof T]-?: () => T[K] } } : never;

/** Adds a ready-made selector hook under `use` for every field and action of the initial state. */
export function withSelectors<S extends UseBoundStore<StoreApi<object>>>(store: S): WithSelectors<S> {
  const hooks: Record<string, () => unknown> = {};
  for (const key of Object.keys(store.getState())) {
    hooks[key] = () => store((state) => (state as Record<string, unknown>)[key]);
  }
  (store as unknown as { use: typeof hooks }).use = hooks;
  return store as WithSelectors<S>;
}
