-- The application database's tables as the core's migrations leave them (versions 1 to 12).
PRAGMA foreign_keys = ON;
CREATE TABLE ssh_connections (
  id TEXT PRIMARY KEY NOT NULL, icon TEXT NOT NULL, label TEXT NOT NULL, username TEXT NOT NULL, address TEXT NOT NULL,
  port INTEGER NOT NULL DEFAULT 22, auth_type TEXT NOT NULL CHECK (auth_type IN ('password', 'key')),
  created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  socket_path TEXT DEFAULT '/var/run/docker.sock',
  runtime_preference TEXT NOT NULL DEFAULT 'auto' CHECK (runtime_preference IN ('auto', 'docker', 'podman'))
);
CREATE TABLE ssh_credentials (
  id TEXT PRIMARY KEY NOT NULL, connection_id TEXT NOT NULL REFERENCES ssh_connections(id) ON DELETE CASCADE,
  credential TEXT NOT NULL, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE build_records (
  id TEXT PRIMARY KEY NOT NULL, image_tag TEXT NOT NULL, build_params TEXT NOT NULL, build_logs TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('running', 'success', 'error')), error_message TEXT, duration_ms INTEGER,
  created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  ssh_connection_id TEXT REFERENCES ssh_connections(id) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE TABLE registries (
  id TEXT PRIMARY KEY, name TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('dockerhub', 'quay', 'azure_cr', 'ghcr', 'gitlab_cr', 'aws_ecr', 'custom')),
  url TEXT NOT NULL, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE registry_credentials (
  id TEXT PRIMARY KEY, registry_id TEXT NOT NULL REFERENCES registries(id) ON DELETE CASCADE,
  username TEXT NOT NULL, credential TEXT NOT NULL, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE upgrade_backups (
  id TEXT PRIMARY KEY NOT NULL, new_container_id TEXT NOT NULL, backup_container_id TEXT NOT NULL,
  original_name TEXT NOT NULL, was_running INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT (datetime('now')),
  host_id TEXT NOT NULL DEFAULT ''
);
