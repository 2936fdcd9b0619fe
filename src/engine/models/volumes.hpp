#pragma once
// Typed records of the engine API for volumes.
#include "engine/models/common.hpp"

namespace engine {

struct VolumeUsageData {
  Int Size;
  Int RefCount;
};
TW_JSON_RECORD(VolumeUsageData, (Size), (RefCount))

// A volume as the engine lists it, as far as the disk usage summary reads it.
struct VolumeRecord {
  Text Name;
  Text Driver;
  Opt<VolumeUsageData> UsageData;
};
TW_JSON_RECORD(VolumeRecord, (Name), (Driver), (UsageData))

// The reply of POST /volumes/prune.
struct VolumesPruneResponse {
  Texts VolumesDeleted;
  Int SpaceReclaimed;
};
TW_JSON_RECORD_SKIP_ABSENT(VolumesPruneResponse, (VolumesDeleted), (SpaceReclaimed))

}  // namespace engine
