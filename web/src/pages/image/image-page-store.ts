// What the Images page keeps between visits: whether rows are selectable for batch actions,
// and which tab is shown.
import { create } from "zustand";
import { withSelectors } from "../../stores/with-selectors";

interface ImagePageState {
  batchMode: boolean;
  setBatchMode(on: boolean): void;
  tab: "local" | "hub";
  setTab(tab: "local" | "hub"): void;
}

export const useImagePageStore = withSelectors(
  create<ImagePageState>()((set) => ({
    batchMode: false,
    setBatchMode: (batchMode) => set({ batchMode }),
    tab: "local",
    setTab: (tab) => set({ tab }),
  })),
);
