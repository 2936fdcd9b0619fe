// The container file commands: listing and deletion run ordinary programs in the container,
// transfers go through the engine's tar archives. The volume browser calls them on its own
// helper container.
import { invoke } from "./call";

/** One line of a listing. */
export interface FileEntry {
  name: string;
  is_dir: boolean;
  size: number;
  permissions: string;
  symlink: string | null;
}

/** One page of a directory's listing. */
export interface FileListResult {
  files: FileEntry[];
  total: number;
  has_more: boolean;
}

/** A container file's content (bytes as numbers) and its mode. */
export interface FileDownload {
  data: number[];
  mode: number;
}

export const fileCommands = {
  listContainerFiles: (containerId: string, path: string, offset?: number, limit?: number) =>
    invoke<FileListResult>("list_container_files", { containerId, path, offset, limit }),
  deleteContainerFiles: (containerId: string, paths: string[]) => invoke<void>("delete_container_files", { containerId, paths }),
  downloadFromContainer: (containerId: string, path: string) => invoke<FileDownload>("download_from_container", { containerId, path }),
  downloadFileToLocal: (containerId: string, path: string, destPath: string) =>
    invoke<void>("download_file_to_local", { containerId, path, destPath }),
  downloadFolderFromContainer: (containerId: string, path: string, destPath: string) =>
    invoke<void>("download_folder_from_container", { containerId, path, destPath }),
  uploadFileToContainer: (containerId: string, containerPath: string, localPath: string) =>
    invoke<void>("upload_file_to_container", { containerId, containerPath, localPath }),
  uploadFolderToContainer: (containerId: string, containerPath: string, localPath: string) =>
    invoke<void>("upload_folder_to_container", { containerId, containerPath, localPath }),
  /** Bytes cross the bridge as a JSON array of numbers. */
  uploadToContainer: (containerId: string, path: string, data: Uint8Array) =>
    invoke<void>("upload_to_container", { containerId, path, data: Array.from(data) }),
};
