#include "engine/api/volumes.hpp"

#include "engine/client.hpp"

namespace engine::api {

Request prune_volumes_request() { return Request{.method = Method::post, .path = "/volumes/prune"}; }

boost::asio::awaitable<VolumesPruneResponse> prune_volumes(Client& client) {
  co_return read_model<VolumesPruneResponse>(co_await client.json(prune_volumes_request()));
}

}  // namespace engine::api
