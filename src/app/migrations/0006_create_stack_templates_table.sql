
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
