// The records of networks.hpp that many files read or write, compiled here once
// (TW_JSON_EXTERN beside the descriptions).
#include "engine/models/networks.hpp"

TW_JSON_INSTANTIATE(engine::EndpointSettings)
TW_JSON_INSTANTIATE(engine::Network)
