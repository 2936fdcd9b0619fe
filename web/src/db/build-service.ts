// Image build records (table build_records).
import { getErrorMessage } from "../commands/errors";
import { randomUuid } from "../lib/uuid";
import type { Database } from "./database";

export type BuildStatus = "running" | "success" | "error";

export interface BuildRecord {
  id: string;
  imageTag: string;
  buildParams: Record<string, unknown>;
  buildLogs: unknown[];
  status: BuildStatus;
  errorMessage?: string;
  durationMs?: number;
  createdAt: string;
  updatedAt: string;
  sshConnectionId?: string;
}

interface BuildRow {
  id: string;
  image_tag: string;
  build_params: string;
  build_logs: string;
  status: BuildStatus;
  error_message: string | null;
  duration_ms: number | null;
  ssh_connection_id: string | null;
  created_at: string;
  updated_at: string;
}

function toRecord(row: BuildRow): BuildRecord {
  const record: BuildRecord = {
    id: row.id,
    imageTag: row.image_tag,
    buildParams: JSON.parse(row.build_params),
    buildLogs: JSON.parse(row.build_logs),
    status: row.status,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  };
  if (row.error_message !== null) record.errorMessage = row.error_message;
  if (row.duration_ms !== null) record.durationMs = row.duration_ms;
  if (row.ssh_connection_id !== null) record.sshConnectionId = row.ssh_connection_id;
  return record;
}

const RECORD_COLUMNS =
  "id, image_tag, build_params, build_logs, status, error_message, duration_ms, ssh_connection_id, strftime('%s', created_at) as created_at, strftime('%s', updated_at) as updated_at";

// Each append reads the whole stored array and writes it back, so appends to one
// record run one after another. The queues belong to the page, not to a service:
// callers make a service per call, and two appends through two services raced
// and lost a batch.
const appendQueues = new Map<string, Promise<void>>();

export function createBuildService(db: Database) {

  async function append(recordId: string, messages: unknown[]): Promise<void> {
    const rows = await db.select<{ build_logs: string }>("SELECT build_logs FROM build_records WHERE id = $1", [recordId]);
    if (!rows.length) throw new Error(`Build record not found: ${recordId}`);
    const logs = [...(JSON.parse(rows[0].build_logs) as unknown[]), ...messages];
    await db.execute("UPDATE build_records SET build_logs = $1, updated_at = CURRENT_TIMESTAMP WHERE id = $2", [JSON.stringify(logs), recordId]);
  }

  return {
    async createBuildRecord(imageTag: string, buildParams: Record<string, unknown>, sshConnectionId: string | null): Promise<string> {
      const id = randomUuid();
      try {
        await db.execute(
          "INSERT INTO build_records (id, image_tag, build_params, build_logs, status, ssh_connection_id) VALUES ($1, $2, $3, $4, $5, $6)",
          [id, imageTag, JSON.stringify(buildParams), "[]", "running", sshConnectionId],
        );
      } catch (error) {
        throw new Error(`Failed to create build record: ${getErrorMessage(error)}`);
      }
      return id;
    },

    appendBuildLogs(recordId: string, messages: unknown[]): Promise<void> {
      if (!messages.length) return Promise.resolve();
      const previous = appendQueues.get(recordId) ?? Promise.resolve();
      const next = previous.then(() =>
        append(recordId, messages).catch((error) => console.error(`Failed to append build logs: ${getErrorMessage(error)}`)),
      );
      appendQueues.set(recordId, next);
      void next.then(() => {
        if (appendQueues.get(recordId) === next) appendQueues.delete(recordId);
      });
      return next;
    },

    async updateBuildStatus(recordId: string, status: BuildStatus, errorMessage?: string, durationMs?: number): Promise<void> {
      try {
        await db.execute(
          "UPDATE build_records SET status = $1, error_message = $2, duration_ms = $3, updated_at = CURRENT_TIMESTAMP WHERE id = $4",
          [status, errorMessage ?? null, durationMs ?? null, recordId],
        );
      } catch (error) {
        console.error(`Failed to update build status: ${getErrorMessage(error)}`);
      }
    },

    async markInterruptedBuildsAsFailed(): Promise<void> {
      try {
        await db.execute(
          "UPDATE build_records SET status = 'error', error_message = 'Build interrupted unexpectedly', updated_at = CURRENT_TIMESTAMP WHERE status = 'running'",
        );
      } catch (error) {
        console.error(`Failed to mark interrupted builds as failed: ${getErrorMessage(error)}`);
      }
    },

    async getBuildRecordsByHostId(hostId: string | null): Promise<BuildRecord[]> {
      try {
        const rows =
          hostId === null
            ? await db.select<BuildRow>(`SELECT ${RECORD_COLUMNS} FROM build_records WHERE ssh_connection_id IS NULL ORDER BY created_at DESC`)
            : await db.select<BuildRow>(`SELECT ${RECORD_COLUMNS} FROM build_records WHERE ssh_connection_id = $1 ORDER BY created_at DESC`, [hostId]);
        return rows.map(toRecord);
      } catch (error) {
        throw new Error(`Failed to fetch build records by host id: ${getErrorMessage(error)}`);
      }
    },

    async deleteBuildRecord(recordId: string): Promise<void> {
      try {
        await db.execute("DELETE FROM build_records WHERE id = $1", [recordId]);
      } catch (error) {
        throw new Error(`Failed to delete build record: ${getErrorMessage(error)}`);
      }
    },
  };
}

export type BuildService = ReturnType<typeof createBuildService>;
