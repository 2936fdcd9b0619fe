// What the file browser needs of whatever it browses (a container, a volume's helper
// container): every operation is asynchronous and its rejection is shown by the browser.
import type { FileDownload, FileEntry } from "../../commands/files";

export interface FilePage {
  files: FileEntry[];
  hasMore: boolean;
  total: number;
}

export interface FileDataSource {
  listFiles(path: string, offset: number, limit: number): Promise<FilePage>;
  getFileContent(path: string): Promise<FileDownload>;
  saveFileContent(path: string, bytes: Uint8Array): Promise<void>;
  downloadFile(path: string, destination: string): Promise<void>;
  downloadFolder(path: string, destination: string): Promise<void>;
  uploadFile(containerPath: string, localPath: string): Promise<void>;
  uploadFolder(containerPath: string, localPath: string): Promise<void>;
  deleteFiles(paths: string[]): Promise<void>;
  dispose(): void;
}

/** Listings ask for pages of this many entries. */
export const PAGE_SIZE = 50;
/** A listing that takes longer counts as failed ("Request timeout"); its late answer is ignored. */
export const LIST_TIMEOUT_MS = 5000;

export function withTimeout<T>(promise: Promise<T>, ms: number = LIST_TIMEOUT_MS): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("Request timeout")), ms);
    promise.then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      (e) => {
        clearTimeout(timer);
        reject(e);
      },
    );
  });
}
