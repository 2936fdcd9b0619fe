// The records of volumes.hpp that many files read or write, compiled here once
// (TW_JSON_EXTERN beside the descriptions).
#include "engine/models/volumes.hpp"

TW_JSON_INSTANTIATE(engine::Volume)
TW_JSON_INSTANTIATE(engine::VolumeListResponse)
