
CREATE TABLE upgrade_backups (
    id TEXT PRIMARY KEY NOT NULL,
    new_container_id TEXT NOT NULL,
    backup_container_id TEXT NOT NULL,
    original_name TEXT NOT NULL,
    was_running INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_upgrade_backups_new_container ON upgrade_backups(new_container_id);
