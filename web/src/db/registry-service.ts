// Stored container registries and their logins (tables registries, registry_credentials).
import { invoke } from "../commands/invoke";
import type { RegistryCredentialParams } from "../commands/image";
import { randomUuid } from "../lib/uuid";
import { storedToClear, storedToTransfer, toStoredForm } from "./credential-forms";
import type { Database } from "./database";
import { HOST_MATCHED_TYPES, registryPart, registryTarget, urlHost, type RegistryType } from "./registry-reference";

export interface RegistryRow {
  id: string;
  name: string;
  type: RegistryType;
  url: string;
  created_at: string;
  updated_at: string;
}

const ROW_COLUMNS = "id, name, type, url, created_at, updated_at";

export function createRegistryService(db: Database) {
  async function storedLogin(registryId: string) {
    const rows = await db.select<{ username: string; credential: string }>(
      "SELECT username, credential FROM registry_credentials WHERE registry_id = $1 LIMIT 1",
      [registryId],
    );
    return rows[0] ?? null;
  }

  return {
    listRegistries(): Promise<RegistryRow[]> {
      return db.select<RegistryRow>(`SELECT ${ROW_COLUMNS} FROM registries ORDER BY created_at DESC`);
    },

    async createRegistry(name: string, type: RegistryType, url: string, username: string, credential: string): Promise<RegistryRow> {
      const id = randomUuid();
      const stored = await toStoredForm(credential);
      // One unit, so a registry never exists without its login.
      await db.transaction([
        { query: "INSERT INTO registries (id, name, type, url) VALUES ($1, $2, $3, $4)", values: [id, name, type, url] },
        { query: "INSERT INTO registry_credentials (id, registry_id, username, credential) VALUES ($1, $2, $3, $4)", values: [randomUuid(), id, username, stored] },
      ]);
      const rows = await db.select<RegistryRow>(`SELECT ${ROW_COLUMNS} FROM registries WHERE id = $1`, [id]);
      return rows[0];
    },

    async updateRegistry(id: string, name?: string, url?: string, username?: string, credential?: string): Promise<void> {
      await db.execute("UPDATE registries SET name = COALESCE($1, name), url = COALESCE($2, url), updated_at = CURRENT_TIMESTAMP WHERE id = $3", [
        name ?? null,
        url ?? null,
        id,
      ]);
      if (username) await db.execute("UPDATE registry_credentials SET username = $1 WHERE registry_id = $2", [username, id]);
      if (!credential) return;
      const stored = await toStoredForm(credential);
      await db.execute("UPDATE registry_credentials SET credential = $1 WHERE registry_id = $2", [stored, id]);
      // A registry whose login row went missing gets one again when the edit gives a whole login.
      if (username)
        await db.execute(
          "INSERT INTO registry_credentials (id, registry_id, username, credential) SELECT $1, $2, $3, $4 WHERE EXISTS (SELECT 1 FROM registries WHERE id = $2) AND NOT EXISTS (SELECT 1 FROM registry_credentials WHERE registry_id = $2)",
          [randomUuid(), id, username, stored],
        );
    },

    async deleteRegistry(id: string): Promise<void> {
      await db.execute("DELETE FROM registries WHERE id = $1", [id]);
    },

    async getCredentials(registryId: string): Promise<{ username: string; credential: string } | null> {
      const login = await storedLogin(registryId);
      return login ? { username: login.username, credential: await storedToClear(login.credential) } : null;
    },

    async resolveCredentials(imageReference: string): Promise<RegistryCredentialParams | null> {
      const part = registryPart(imageReference);
      const { type } = registryTarget(part);
      const rows = await db.select<Pick<RegistryRow, "id" | "type" | "url">>("SELECT id, type, url FROM registries WHERE type = $1", [type]);
      // A login goes only to the host it was stored for: never another host's.
      const chosen = HOST_MATCHED_TYPES.has(type) ? rows.find((row) => urlHost(row.url) === part.toLowerCase()) : rows[0];
      if (!chosen) return null;
      const login = await storedLogin(chosen.id);
      if (!login) return null;
      return { username: login.username, credential: await storedToTransfer(login.credential), serveraddress: chosen.url };
    },

    async getCredentialsForPush(registryId: string): Promise<RegistryCredentialParams | null> {
      const rows = await db.select<Pick<RegistryRow, "type" | "url">>("SELECT type, url FROM registries WHERE id = $1", [registryId]);
      if (!rows.length) return null;
      const login = await storedLogin(registryId);
      if (!login) return null;
      return { username: login.username, credential: await storedToTransfer(login.credential), serveraddress: rows[0].url || rows[0].type };
    },

    async testRegistryConnection(registryId: string): Promise<void> {
      const rows = await db.select<Pick<RegistryRow, "type" | "url">>("SELECT type, url FROM registries WHERE id = $1", [registryId]);
      if (!rows.length) throw new Error("Registry not found");
      const login = await storedLogin(registryId);
      if (!login) throw new Error("Credentials not found");
      const result = await invoke("test_registry_connection", {
        url: rows[0].url,
        username: login.username,
        credential: await storedToTransfer(login.credential),
        registryType: rows[0].type,
      });
      if (!result.success) throw new Error(result.message);
    },
  };
}

export type RegistryService = ReturnType<typeof createRegistryService>;
