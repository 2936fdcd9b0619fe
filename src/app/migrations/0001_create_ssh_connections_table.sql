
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
