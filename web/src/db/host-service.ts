// SSH hosts and their login secrets (tables ssh_connections, ssh_credentials).
import { getErrorMessage } from "../commands/errors";
import type { RuntimePreference } from "../commands/runtime";
import { randomUuid } from "../lib/uuid";
import { storedToClear, toStoredForm } from "./credential-forms";
import type { Database } from "./database";

export const DEFAULT_SOCKET_PATH = "/var/run/docker.sock";

export interface Host {
  id: string;
  label: string;
  icon: string;
  username: string;
  address: string;
  port: number;
  authMode: "password" | "key";
  socketPath: string;
  runtimePreference: RuntimePreference;
  createdAt: string;
}

/** A host as the host dialog gives it: the clear password or private key in `credential`. */
export type HostInput = Omit<Host, "id" | "createdAt" | "socketPath" | "runtimePreference"> & {
  socketPath?: string | null;
  runtimePreference?: RuntimePreference | null;
  credential: string;
};

interface HostRow extends Omit<Host, "socketPath" | "runtimePreference"> {
  socketPath: string | null;
  runtimePreference: RuntimePreference | null;
}

const socketOrDefault = (path?: string | null) => (path ? path : DEFAULT_SOCKET_PATH);

export function createHostService(db: Database) {
  return {
    async saveConnection(host: HostInput): Promise<string> {
      const id = randomUuid();
      try {
        const stored = await toStoredForm(host.credential);
        // One unit: a host never exists without its credential.
        await db.transaction([
          {
            query:
              "INSERT INTO ssh_connections (id, label, icon, username, address, port, auth_type, socket_path, runtime_preference) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
            values: [id, host.label, host.icon, host.username, host.address, host.port, host.authMode, socketOrDefault(host.socketPath), host.runtimePreference ?? "auto"],
          },
          { query: "INSERT INTO ssh_credentials (id, connection_id, credential) VALUES ($1, $2, $3)", values: [randomUuid(), id, stored] },
        ]);
      } catch (error) {
        throw new Error(`Failed to save host: ${getErrorMessage(error)}`);
      }
      return id;
    },

    async getAllHosts(): Promise<Host[]> {
      try {
        const rows = await db.select<HostRow>(
          "SELECT c.id, c.label, c.icon, c.username, c.address, c.port, c.auth_type as authMode, c.socket_path as socketPath, c.runtime_preference as runtimePreference, strftime('%s', c.created_at) as createdAt FROM ssh_connections c",
        );
        return rows.map((row) => ({ ...row, socketPath: socketOrDefault(row.socketPath), runtimePreference: row.runtimePreference ?? "auto" }));
      } catch (error) {
        throw new Error(`Failed to fetch hosts: ${getErrorMessage(error)}`);
      }
    },

    async getCredential(hostId: string): Promise<string | undefined> {
      const rows = await db.select<{ credential: string }>("SELECT credential FROM ssh_credentials WHERE connection_id = $1 LIMIT 1", [hostId]);
      return rows.length ? storedToClear(rows[0].credential) : undefined;
    },

    async deleteHost(hostId: string): Promise<void> {
      await db.execute("DELETE FROM ssh_connections WHERE id = $1", [hostId]);
    },

    async updateHost(hostId: string, host: HostInput): Promise<void> {
      const stored = await toStoredForm(host.credential);
      // A host whose credential row went missing gets one again here.
      await db.transaction([
        {
          query:
            "UPDATE ssh_connections SET label = $1, icon = $2, username = $3, address = $4, port = $5, auth_type = $6, socket_path = $7, runtime_preference = $8, updated_at = CURRENT_TIMESTAMP WHERE id = $9",
          values: [host.label, host.icon, host.username, host.address, host.port, host.authMode, socketOrDefault(host.socketPath), host.runtimePreference ?? "auto", hostId],
        },
        { query: "UPDATE ssh_credentials SET credential = $1 WHERE connection_id = $2", values: [stored, hostId] },
        {
          query:
            "INSERT INTO ssh_credentials (id, connection_id, credential) SELECT $1, $2, $3 WHERE EXISTS (SELECT 1 FROM ssh_connections WHERE id = $2) AND NOT EXISTS (SELECT 1 FROM ssh_credentials WHERE connection_id = $2)",
          values: [randomUuid(), hostId, stored],
        },
      ]);
    },
  };
}

export type HostService = ReturnType<typeof createHostService>;
