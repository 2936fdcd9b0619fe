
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
