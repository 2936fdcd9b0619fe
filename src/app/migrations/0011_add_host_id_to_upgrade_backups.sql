
ALTER TABLE upgrade_backups ADD COLUMN host_id TEXT NOT NULL DEFAULT '';
CREATE INDEX idx_upgrade_backups_host ON upgrade_backups(host_id);
