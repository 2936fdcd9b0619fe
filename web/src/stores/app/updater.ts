// The frame's update notice and what the updater last reported.
import type { Update } from "../../api/updater";
import type { Slice } from "./types";

export interface UpdaterState {
  /** The facility's handle, needed later to install. */
  update?: Update;
  version?: string;
  stage?: "downloading" | "completed";
}

export interface UpdaterSlice {
  isShowUpdateNotification: boolean;
  updaterState?: UpdaterState;
  setIsShowUpdateNotification(show: boolean): void;
  updateUpdaterState(partial: Partial<UpdaterState>): void;
}

export const createUpdaterSlice: Slice<UpdaterSlice> = (set, get) => ({
  isShowUpdateNotification: false,
  setIsShowUpdateNotification: (isShowUpdateNotification) => set({ isShowUpdateNotification }),
  updateUpdaterState: (partial) => set({ updaterState: { ...get().updaterState, ...partial } }),
});
