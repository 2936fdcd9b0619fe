
PRAGMA foreign_keys = ON;
ALTER TABLE build_records ADD COLUMN ssh_connection_id TEXT
    REFERENCES ssh_connections(id) ON DELETE CASCADE ON UPDATE CASCADE;
CREATE INDEX IF NOT EXISTS idx_build_records_ssh_connection_id ON build_records(ssh_connection_id);
