// The rules of the backup and restore dialogs that need no window: the stage bar, sizes,
// the proposed file name, the port fields and the options a restore sends.
import type { PortMapping, RestoreContainerOptions, RestorePreview, VolumeConflictStrategy } from "../../../commands/container";

/** A progress message of a backup or restore run, tagged by `type`. */
export type BackupProgressMessage =
  | { type: "Stage"; name?: string; current?: number; total?: number }
  | { type: "BytesWritten"; bytes: number }
  | { type: "Completed"; path: string; size: number }
  | { type: "Error"; message?: string };

/** The bar's percentage for a stage: current ÷ total, halves rounded up; missing numbers read as 0 and 1. */
export function stagePercent(message: { current?: number; total?: number }): number {
  const current = message.current ?? 0;
  const total = message.total ?? 1;
  if (!total) return 0;
  return Math.min(100, Math.max(0, Math.round((current / total) * 100)));
}

/** Bytes as "512 B", "1.5 KB", "2.0 MB", "1.2 GB". */
export function formatBackupSize(bytes: number): string {
  const k = 1024;
  if (bytes < k) return `${bytes} B`;
  if (bytes < k * k) return `${(bytes / k).toFixed(1)} KB`;
  if (bytes < k * k * k) return `${(bytes / (k * k)).toFixed(1)} MB`;
  return `${(bytes / (k * k * k)).toFixed(1)} GB`;
}

/** "{name}-backup-{UTC year-month-day}.tar.gz" */
export function defaultBackupFileName(name: string, now: Date = new Date()): string {
  return `${name}-backup-${now.toISOString().slice(0, 10)}.tar.gz`;
}

export const BACKUP_FILE_FILTERS = [{ name: "TAR GZ", extensions: ["tar.gz", "tgz"] }];

/** The new host port typed into a field: its leading digits when they make a number above 0, else nothing. */
export function parseHostPort(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isFinite(value) && value > 0 ? value : null;
}

export interface RestoreFields {
  containerName: string;
  volumeStrategy: VolumeConflictStrategy;
  portBindings: PortMapping[];
}

/** The name trimmed; the port list only when it holds something. */
export function restoreOptions(fields: RestoreFields): RestoreContainerOptions {
  const options: RestoreContainerOptions = { container_name: fields.containerName.trim(), volume_strategy: fields.volumeStrategy };
  if (fields.portBindings.length > 0) options.port_bindings = fields.portBindings.map((p) => ({ ...p }));
  return options;
}

/** The fields a loaded preview starts the restore form with. */
export function fieldsFromPreview(preview: RestorePreview): RestoreFields {
  return {
    containerName: preview.suggested_name ?? preview.manifest.container_name,
    volumeStrategy: "Rename",
    portBindings: (preview.port_bindings ?? []).map((p) => ({ ...p })),
  };
}

/** The task id a restore of this file runs under. */
export const restoreTaskId = (backupPath: string) => `restore-${backupPath}`;
