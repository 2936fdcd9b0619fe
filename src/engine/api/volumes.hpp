#pragma once
// The volume endpoints of the engine API: request builders and calls as in
// engine/api/containers.hpp. Calls throw EngineError.
#include "engine/models/volumes.hpp"
#include "engine/request.hpp"

#include <boost/asio/awaitable.hpp>

namespace engine {
class Client;
}

namespace engine::api {

// POST /volumes/prune
Request prune_volumes_request();

boost::asio::awaitable<VolumesPruneResponse> prune_volumes(Client& client);

}  // namespace engine::api
