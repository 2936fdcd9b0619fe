// The records of containers.hpp that many files read or write, compiled here once
// (TW_JSON_EXTERN beside the descriptions).
#include "engine/models/containers.hpp"

TW_JSON_INSTANTIATE(engine::ContainerConfig)
TW_JSON_INSTANTIATE(engine::HostConfigResources)
TW_JSON_INSTANTIATE(engine::HostConfigSettings)
TW_JSON_INSTANTIATE(engine::ContainerCreateTargets)
TW_JSON_INSTANTIATE(engine::Mount)
TW_JSON_INSTANTIATE(engine::ContainerSummary)
TW_JSON_INSTANTIATE(engine::NetworkSettings)
TW_JSON_INSTANTIATE(engine::ContainerInspectResponse)
