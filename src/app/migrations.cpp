#include "app/migrations.hpp"

namespace app {

std::vector<shell::sql::Migration> app_migrations() {
  return {
      {1, "create_ssh_connections_table", R"SQL(
CREATE TABLE ssh_connections (
    id TEXT PRIMARY KEY NOT NULL,
    icon TEXT NOT NULL,
    label TEXT NOT NULL,
    username TEXT NOT NULL,
    address TEXT NOT NULL,
    port INTEGER NOT NULL DEFAULT 22,
    auth_type TEXT NOT NULL CHECK (auth_type IN ('password', 'key')),
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE ssh_credentials (
    id TEXT PRIMARY KEY NOT NULL,
    connection_id TEXT NOT NULL,
    credential TEXT NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (connection_id) REFERENCES ssh_connections(id) ON DELETE CASCADE
);
CREATE INDEX idx_ssh_connections_label ON ssh_connections(label);
CREATE INDEX idx_ssh_credentials_connection ON ssh_credentials(connection_id);
)SQL"},
      {2, "create_build_records_table", R"SQL(
CREATE TABLE IF NOT EXISTS build_records (
    id TEXT PRIMARY KEY NOT NULL,
    image_tag TEXT NOT NULL,
    build_params TEXT NOT NULL,
    build_logs TEXT NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('running', 'success', 'error')),
    error_message TEXT,
    duration_ms INTEGER,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_build_records_image_tag ON build_records(image_tag);
CREATE INDEX IF NOT EXISTS idx_build_records_status ON build_records(status);
CREATE INDEX IF NOT EXISTS idx_build_records_created_at ON build_records(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_build_records_updated_at ON build_records(updated_at DESC);
)SQL"},
      {3, "build_records_with_host", R"SQL(
PRAGMA foreign_keys = ON;
ALTER TABLE build_records ADD COLUMN ssh_connection_id TEXT
    REFERENCES ssh_connections(id) ON DELETE CASCADE ON UPDATE CASCADE;
CREATE INDEX IF NOT EXISTS idx_build_records_ssh_connection_id ON build_records(ssh_connection_id);
)SQL"},
      {4, "add_socket_path_to_ssh_connections",
       "ALTER TABLE ssh_connections ADD COLUMN socket_path TEXT DEFAULT '/var/run/docker.sock';"},
      {5, "create_templates_tables", R"SQL(
CREATE TABLE IF NOT EXISTS template_folders (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    parent_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (parent_id) REFERENCES template_folders(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS templates (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    icon TEXT,
    category TEXT,
    tags TEXT,
    folder_id TEXT,
    pinned INTEGER DEFAULT 0,
    deploy_count INTEGER DEFAULT 0,
    last_used_at TEXT,
    config TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    FOREIGN KEY (folder_id) REFERENCES template_folders(id) ON DELETE SET NULL
);
CREATE INDEX IF NOT EXISTS idx_templates_folder_id ON templates(folder_id);
CREATE INDEX IF NOT EXISTS idx_templates_category ON templates(category);
CREATE INDEX IF NOT EXISTS idx_templates_pinned ON templates(pinned);
CREATE INDEX IF NOT EXISTS idx_template_folders_parent_id ON template_folders(parent_id);
)SQL"},
      {6, "create_stack_templates_table", R"SQL(
CREATE TABLE IF NOT EXISTS stack_templates (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    icon TEXT,
    category TEXT,
    tags TEXT,
    pinned INTEGER DEFAULT 0,
    deploy_count INTEGER DEFAULT 0,
    last_used_at TEXT,
    compose_content TEXT NOT NULL,
    services TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_stack_templates_category ON stack_templates(category);
CREATE INDEX IF NOT EXISTS idx_stack_templates_pinned ON stack_templates(pinned);
)SQL"},
      {7, "create_registries_tables", R"SQL(
CREATE TABLE registries (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    type TEXT NOT NULL CHECK (type IN ('dockerhub', 'quay', 'azure_cr', 'ghcr', 'gitlab_cr', 'aws_ecr', 'custom')),
    url TEXT NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE registry_credentials (
    id TEXT PRIMARY KEY,
    registry_id TEXT NOT NULL,
    username TEXT NOT NULL,
    credential TEXT NOT NULL,
    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (registry_id) REFERENCES registries(id) ON DELETE CASCADE
);
CREATE INDEX idx_registries_type ON registries(type);
CREATE INDEX idx_registry_credentials_registry ON registry_credentials(registry_id);
)SQL"},
      {10, "create_upgrade_backups_table", R"SQL(
CREATE TABLE upgrade_backups (
    id TEXT PRIMARY KEY NOT NULL,
    new_container_id TEXT NOT NULL,
    backup_container_id TEXT NOT NULL,
    original_name TEXT NOT NULL,
    was_running INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX idx_upgrade_backups_new_container ON upgrade_backups(new_container_id);
)SQL"},
      {11, "add_host_id_to_upgrade_backups", R"SQL(
ALTER TABLE upgrade_backups ADD COLUMN host_id TEXT NOT NULL DEFAULT '';
CREATE INDEX idx_upgrade_backups_host ON upgrade_backups(host_id);
)SQL"},
      {12, "add_runtime_preference_to_ssh_connections",
       "ALTER TABLE ssh_connections ADD COLUMN runtime_preference TEXT NOT NULL DEFAULT 'auto' "
       "CHECK (runtime_preference IN ('auto', 'docker', 'podman'));"},
  };
}

}  // namespace app
