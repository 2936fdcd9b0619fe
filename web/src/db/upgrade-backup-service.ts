// Rows of container upgrades that kept the old container (table upgrade_backups).
import { randomUuid } from "../lib/uuid";
import { getInstance } from "./database";

export interface UpgradeBackupRow {
  id: string;
  new_container_id: string;
  backup_container_id: string;
  original_name: string;
  was_running: number;
  created_at: string;
  host_id: string;
}

export const upgradeBackupService = {
  async insert(hostId: string, newContainerId: string, backupContainerId: string, originalName: string, wasRunning: boolean): Promise<string> {
    const id = randomUuid();
    const db = await getInstance();
    await db.execute(
      "INSERT INTO upgrade_backups (id, host_id, new_container_id, backup_container_id, original_name, was_running) VALUES ($1, $2, $3, $4, $5, $6)",
      [id, hostId, newContainerId, backupContainerId, originalName, wasRunning ? 1 : 0],
    );
    return id;
  },

  async getAll(hostId: string): Promise<UpgradeBackupRow[]> {
    const db = await getInstance();
    return db.select<UpgradeBackupRow>("SELECT * FROM upgrade_backups WHERE host_id = $1", [hostId]);
  },

  async deleteById(id: string): Promise<void> {
    const db = await getInstance();
    await db.execute("DELETE FROM upgrade_backups WHERE id = $1", [id]);
  },

  async cleanupStale(hostId: string, containerIds: string[]): Promise<void> {
    const db = await getInstance();
    if (!containerIds.length) {
      await db.execute("DELETE FROM upgrade_backups WHERE host_id = $1", [hostId]);
      return;
    }
    const placeholders = containerIds.map((_, i) => `$${i + 2}`).join(", ");
    await db.execute(`DELETE FROM upgrade_backups WHERE host_id = $1 AND new_container_id NOT IN (${placeholders})`, [hostId, ...containerIds]);
  },
};
