#pragma once
// The image endpoints of the engine API: request builders and calls, as in
// engine/api/containers.hpp. Calls throw EngineError.
#include "engine/json.hpp"
#include "engine/models/images.hpp"
#include "engine/request.hpp"
#include "engine/streams.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Client;
}

namespace engine::api {

// GET /images/json with no query: the engine's defaults decide what is listed.
Request list_images_request();
// GET /images/{name}/json
Request inspect_image_request(std::string_view image);
// POST /images/create?fromImage=reference with the credentials' header when
// there are any; no body.
Request pull_image_request(std::string reference, const std::optional<DockerCredentials>& credentials);
// POST /images/prune
Request prune_images_request();

// The X-Registry-Auth header of a request with these credentials: the
// record as compact JSON in URL-safe base64, as the engine reads it.
Headers registry_auth_headers(const DockerCredentials& credentials);

// The engine's list in its order, each record with every key but VirtualSize
// and Manifests present.
std::vector<ImageSummary> image_list(const Json& reply);

boost::asio::awaitable<std::vector<ImageSummary>> list_images(Client& client);
// The same list, read only as far as the image totals need it.
boost::asio::awaitable<std::vector<ImageSummaryTotals>> list_image_totals(Client& client);
// The engine's record as it came: its callers read the few members they need
// leniently.
boost::asio::awaitable<Json> inspect_image(Client& client, std::string image);
// The progress items of the pull, one document each.
boost::asio::awaitable<JsonLines> pull_image(Client& client, std::string reference,
                                             std::optional<DockerCredentials> credentials);
boost::asio::awaitable<ImagesPruneResponse> prune_images(Client& client);

}  // namespace engine::api
