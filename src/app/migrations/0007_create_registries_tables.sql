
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
