// The volume browser's helper container: check and pull its image, create it for a volume
// and remove it again.
import { Channel } from "../bridge";
import { invokePending } from "./call";

export interface VolumeBrowserImageStatus {
  exists: boolean;
  image: string;
}

/** One item of the helper image's pull; every member present, null when the engine gave none. */
export interface VolumeBrowserPullProgress {
  status: string | null;
  progress: string | null;
  progress_detail: { current: number | null; total: number | null } | null;
  id: string | null;
}

export const volumeBrowserApi = {
  createVolumeBrowser: (volumeName: string) => invokePending<string>("create_volume_browser", { volumeName }),
  removeVolumeBrowser: (containerId: string) => invokePending<null>("remove_volume_browser", { containerId }),
  checkVolumeBrowserImage: () => invokePending<VolumeBrowserImageStatus>("check_volume_browser_image", {}),
  pullVolumeBrowserImage: (onProgress: (p: VolumeBrowserPullProgress) => void) =>
    invokePending<null>("pull_volume_browser_image", { channel: new Channel<VolumeBrowserPullProgress>(onProgress) }),
};
