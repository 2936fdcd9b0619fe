// The container file commands: listing and deletion run ordinary programs in the container,
// transfers go through the engine's tar archives. The volume browser calls them on its own
// helper container.
import { invoke } from "./call";
import type * as core from "./generated/types";

/** One line of a listing. */
export type FileEntry = core.FileEntry;

/** One page of a directory's listing. */
export type FileListResult = core.FileListResult;

/** A container file's content (bytes as numbers) and its mode. */
export type FileDownload = core.FileDownload;

export const fileCommands = {
  listContainerFiles: (containerId: string, path: string, offset?: number, limit?: number) =>
    invoke("list_container_files", { containerId, path, offset, limit }),
  deleteContainerFiles: (containerId: string, paths: string[]) => invoke("delete_container_files", { containerId, paths }),
  downloadFromContainer: (containerId: string, path: string) => invoke("download_from_container", { containerId, path }),
  downloadFileToLocal: (containerId: string, path: string, destPath: string) =>
    invoke("download_file_to_local", { containerId, path, destPath }),
  downloadFolderFromContainer: (containerId: string, path: string, destPath: string) =>
    invoke("download_folder_from_container", { containerId, path, destPath }),
  uploadFileToContainer: (containerId: string, containerPath: string, localPath: string) =>
    invoke("upload_file_to_container", { containerId, containerPath, localPath }),
  uploadFolderToContainer: (containerId: string, containerPath: string, localPath: string) =>
    invoke("upload_folder_to_container", { containerId, containerPath, localPath }),
  /** Bytes cross the bridge as a JSON array of numbers. */
  uploadToContainer: (containerId: string, path: string, data: Uint8Array) =>
    invoke("upload_to_container", { containerId, path, data: Array.from(data) }),
};
