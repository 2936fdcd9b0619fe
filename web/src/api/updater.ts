// The shell's self-update from the signed manifest: check, download (verified against the
// build's key), install.
import { Resource, invoke, Channel } from "../bridge";

export interface UpdateMetadata {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** An available update; the shell keeps it under its resource id, and the downloaded bytes under another. */
export class Update extends Resource {
  /** The shell's resource of the downloaded, verified package; set by `download`, cleared by `install`. */
  downloadedBytesRid?: number;

  constructor(readonly metadata: UpdateMetadata) {
    super(metadata.rid);
  }

  async download(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    this.downloadedBytesRid = await invoke<number>("plugin:updater|download", { rid: this.rid, onEvent: new Channel(onEvent) });
  }

  async install(): Promise<void> {
    if (this.downloadedBytesRid === undefined) throw new Error("the update has not been downloaded");
    await invoke<void>("plugin:updater|install", { rid: this.rid, bytesRid: this.downloadedBytesRid });
    this.downloadedBytesRid = undefined;
  }
}

/** The available update, or null when the installed version is current. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check");
  return metadata ? new Update(metadata) : null;
}
