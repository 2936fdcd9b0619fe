// The file browser's data source for one container: each operation is one file command.
import { fileCommands } from "../../commands/files";
import type { FileDataSource } from "../../components/file-browser/file-data-source";

export function containerFileSource(containerId: string): FileDataSource {
  return {
    listFiles: async (path, offset, limit) => {
      const r = await fileCommands.listContainerFiles(containerId, path, offset, limit);
      return { files: r.files, hasMore: r.has_more, total: r.total };
    },
    getFileContent: (path) => fileCommands.downloadFromContainer(containerId, path),
    saveFileContent: (path, bytes) => fileCommands.uploadToContainer(containerId, path, bytes),
    downloadFile: (path, destination) => fileCommands.downloadFileToLocal(containerId, path, destination),
    downloadFolder: (path, destination) => fileCommands.downloadFolderFromContainer(containerId, path, destination),
    uploadFile: (containerPath, localPath) => fileCommands.uploadFileToContainer(containerId, containerPath, localPath),
    uploadFolder: (containerPath, localPath) => fileCommands.uploadFolderToContainer(containerId, containerPath, localPath),
    deleteFiles: (paths) => fileCommands.deleteContainerFiles(containerId, paths),
    dispose: () => {},
  };
}
