// The shell's self-update from the signed manifest.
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

/** An available update; the shell keeps it under its resource id. */
export class Update extends Resource {
  constructor(readonly metadata: UpdateMetadata) {
    super(metadata.rid);
  }

  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    return invoke<void>("plugin:updater|download_and_install", { rid: this.rid, onEvent: new Channel(onEvent) });
  }
}

/** The available update, or null when the installed version is current. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check");
  return metadata ? new Update(metadata) : null;
}
