import type { ComposeOptions } from "../../commands/compose";
// The pages the palette opens over its root list; each holds a copy of its object's
// data taken when it opened.
export type PalettePage =
  | { id: "container-actions"; title: string; data: { containerId: string; containerName: string; state: string } }
  | { id: "image-actions"; title: string; data: { imageId: string; imageName: string } }
  | { id: "compose-actions"; title: string; data: { options: ComposeOptions; containerCount: number } }
  | { id: "network-actions"; title: string; data: { networkId: string; networkName: string } }
  | { id: "volume-actions"; title: string; data: { volumeName: string } };
