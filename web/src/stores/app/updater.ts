// The frame's update notice and what the updater last reported.
import type { Slice } from "./types";

export interface UpdaterSlice {
  isShowUpdateNotification: boolean;
  updaterState?: Record<string, unknown>;
  setIsShowUpdateNotification(show: boolean): void;
  updateUpdaterState(partial: Record<string, unknown>): void;
}

export const createUpdaterSlice: Slice<UpdaterSlice> = (set, get) => ({
  isShowUpdateNotification: false,
  setIsShowUpdateNotification: (isShowUpdateNotification) => set({ isShowUpdateNotification }),
  updateUpdaterState: (partial) => set({ updaterState: { ...get().updaterState, ...partial } }),
});
