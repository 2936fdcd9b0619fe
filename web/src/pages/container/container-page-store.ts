// What the container page keeps between visits: flat or grouped, and whether rows are
// selectable for batch actions. No other page reads it.
import { create } from "zustand";
import { withSelectors } from "../../stores/with-selectors";

export type ContainerViewMode = "flat" | "grouped";

interface ContainerPageState {
  viewMode: ContainerViewMode;
  batchMode: boolean;
  setViewMode(mode: ContainerViewMode): void;
  setBatchMode(on: boolean): void;
}

export const useContainerPageStore = withSelectors(
  create<ContainerPageState>()((set) => ({
    viewMode: "flat",
    batchMode: false,
    setViewMode: (viewMode) => set({ viewMode }),
    setBatchMode: (batchMode) => set({ batchMode }),
  })),
);
