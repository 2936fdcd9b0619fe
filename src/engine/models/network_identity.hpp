#pragma once
// What a list of networks tells of each network: enough to find and remove one.
#include "engine/models/common.hpp"

namespace engine {

struct NetworkIdentity {
  Text Id;
  Text Name;
};
TW_JSON_RECORD_SKIP_ABSENT(NetworkIdentity, (Id), (Name))

}  // namespace engine
