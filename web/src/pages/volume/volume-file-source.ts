// The file browser's data source for a volume: the file commands on its helper container,
// every path held inside the helper's mount point.
import { fileCommands } from "../../commands/files";
import type { FileDataSource } from "../../components/file-browser/file-data-source";
import { resolvePath } from "./volume-rules";

export function volumeFileSource(containerId: string): FileDataSource {
  return {
    listFiles: async (path, offset, limit) => {
      const r = await fileCommands.listContainerFiles(containerId, resolvePath(path), offset, limit);
      return { files: r.files, hasMore: r.has_more, total: r.total };
    },
    getFileContent: (path) => fileCommands.downloadFromContainer(containerId, resolvePath(path)),
    saveFileContent: (path, bytes) => fileCommands.uploadToContainer(containerId, resolvePath(path), bytes),
    downloadFile: (path, destination) => fileCommands.downloadFileToLocal(containerId, resolvePath(path), destination),
    downloadFolder: (path, destination) => fileCommands.downloadFolderFromContainer(containerId, resolvePath(path), destination),
    uploadFile: (path, localPath) => fileCommands.uploadFileToContainer(containerId, resolvePath(path), localPath),
    uploadFolder: (path, localPath) => fileCommands.uploadFolderToContainer(containerId, resolvePath(path), localPath),
    deleteFiles: (paths) => fileCommands.deleteContainerFiles(containerId, paths.map(resolvePath)),
    dispose: () => {},
  };
}
