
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
