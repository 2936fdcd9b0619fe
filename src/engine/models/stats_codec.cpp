// The records of stats.hpp that many files read or write, compiled here once
// (TW_JSON_EXTERN beside the descriptions).
#include "engine/models/stats.hpp"

TW_JSON_INSTANTIATE(engine::ContainerStatsResponse)
