// What the command palette asks of a page before the main window navigates there: the
// page may not be mounted yet, so the request waits here until the page takes it.
import type { Slice } from "./types";

export interface PageRequestsSlice {
  pendingImageAction: { imageId: string; action: string } | null;
  pendingVolumeAction: { volumeName: string; action: string } | null;
  pendingNetworkAction: { networkId: string; action: string } | null;
  composeRemoveDialogOpen: boolean;
  composeRemoveDialogProps: { projectName: string; containerCount: number };
  setPendingImageAction(action: { imageId: string; action: string } | null): void;
  setPendingVolumeAction(action: { volumeName: string; action: string } | null): void;
  setPendingNetworkAction(action: { networkId: string; action: string } | null): void;
  setComposeRemoveDialogOpen(open: boolean): void;
  setComposeRemoveDialogProps(props: { projectName: string; containerCount: number }): void;
}

export const createPageRequestsSlice: Slice<PageRequestsSlice> = (set) => ({
  pendingImageAction: null,
  pendingVolumeAction: null,
  pendingNetworkAction: null,
  composeRemoveDialogOpen: false,
  composeRemoveDialogProps: { projectName: "", containerCount: 0 },
  setPendingImageAction: (pendingImageAction) => set({ pendingImageAction }),
  setPendingVolumeAction: (pendingVolumeAction) => set({ pendingVolumeAction }),
  setPendingNetworkAction: (pendingNetworkAction) => set({ pendingNetworkAction }),
  setComposeRemoveDialogOpen: (composeRemoveDialogOpen) => set({ composeRemoveDialogOpen }),
  setComposeRemoveDialogProps: (composeRemoveDialogProps) => set({ composeRemoveDialogProps }),
});
