// The records of system.hpp that many files read or write, compiled here once
// (TW_JSON_EXTERN beside the descriptions).
#include "engine/models/system.hpp"

TW_JSON_INSTANTIATE(engine::SystemInfo)
TW_JSON_INSTANTIATE(engine::DiskUsage)
