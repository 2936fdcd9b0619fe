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

// A volume as the volume endpoints give it. Members the engine left out stay
// out when it is written again; volume_record() fills the five members a
// volume always has.
struct Volume {
  Text Name;
  Text Driver;
  Text Mountpoint;
  Text CreatedAt;
  Opt<Json> Status;
  TextMap Labels;
  Text Scope;
  Opt<Json> ClusterVolume;
  TextMap Options;
  Opt<VolumeUsageData> UsageData;
};
TW_JSON_RECORD_SKIP_ABSENT(Volume, (Name), (Driver), (Mountpoint), (CreatedAt), (Status), (Labels), (Scope),
                           (ClusterVolume), (Options), (UsageData))

// Name, Driver and Mountpoint "" and Labels and Options {} when the engine
// sent none (Podman sends null maps).
inline Volume volume_record(Volume v) {
  if (!v.Name) v.Name.emplace();
  if (!v.Driver) v.Driver.emplace();
  if (!v.Mountpoint) v.Mountpoint.emplace();
  if (!v.Labels) v.Labels.emplace();
  if (!v.Options) v.Options.emplace();
  return v;
}

// The reply of GET /volumes.
struct VolumeListResponse {
  Opt<std::vector<Volume>> Volumes;
  Texts Warnings;
};
TW_JSON_RECORD_SKIP_ABSENT(VolumeListResponse, (Volumes), (Warnings))

// The body of POST /volumes/create: every key always sent.
struct VolumeCreateBody {
  std::string Name;
  std::string Driver;
  std::map<std::string, std::string> DriverOpts;
  std::map<std::string, std::string> Labels;
};
TW_JSON_RECORD(VolumeCreateBody, (Name), (Driver), (DriverOpts), (Labels))

// The reply of POST /volumes/prune.
struct VolumesPruneResponse {
  Texts VolumesDeleted;
  Int SpaceReclaimed;
};
TW_JSON_RECORD_SKIP_ABSENT(VolumesPruneResponse, (VolumesDeleted), (SpaceReclaimed))

}  // namespace engine

// Read and written in many files: compiled once, in engine/models/volumes_codec.cpp.
TW_JSON_EXTERN(engine::Volume)
TW_JSON_EXTERN(engine::VolumeListResponse)
