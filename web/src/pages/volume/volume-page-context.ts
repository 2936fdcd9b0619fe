// What the rows ask of the Volumes page: the dialogs it mounts once.
import { createContext, useContext } from "react";
import type { VolumeSummary } from "../../commands/volume";

export interface VolumePageActions {
  openInspect(volume: VolumeSummary): void;
  openRemove(volume: VolumeSummary): void;
}

const none = () => {};

export const VolumePageContext = createContext<VolumePageActions>({ openInspect: none, openRemove: none });

export const useVolumePage = () => useContext(VolumePageContext);
