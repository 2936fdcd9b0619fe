// The volume browser's helper container: check and pull its image, create it for a volume
// and remove it again.
import { Channel } from "../bridge";
import { invoke } from "./call";
import type * as core from "./generated/types";

export type VolumeBrowserImageStatus = core.VolumeBrowserImageStatus;

/** One item of the helper image's pull, as the core sends it: every member present, null when the engine gave none. */
export interface VolumeBrowserPullProgress {
  status: string | null;
  progress: string | null;
  progress_detail: { current: number | null; total: number | null } | null;
  id: string | null;
}

export const volumeBrowserApi = {
  createVolumeBrowser: (volumeName: string) => invoke("create_volume_browser", { volumeName }),
  removeVolumeBrowser: (containerId: string) => invoke("remove_volume_browser", { containerId }),
  checkVolumeBrowserImage: () => invoke("check_volume_browser_image"),
  pullVolumeBrowserImage: (onProgress: (p: VolumeBrowserPullProgress) => void) =>
    invoke("pull_volume_browser_image", { channel: new Channel<VolumeBrowserPullProgress>(onProgress) }),
};
