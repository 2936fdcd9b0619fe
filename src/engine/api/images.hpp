#pragma once
// The image endpoints of the engine API: request builders and calls, as in
// engine/api/containers.hpp. Calls throw EngineError.
#include "engine/json.hpp"
#include "engine/models/images.hpp"
#include "engine/request.hpp"
#include "engine/streams.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Client;
}

namespace engine::api {

// The options records of the image commands, read by their own keys.
struct RemoveImageOptions {
  Flag force;    // false when absent
  Flag noprune;  // false when absent
};
TW_JSON_RECORD(RemoveImageOptions, (force), (noprune))

struct TagImageOptions {
  std::string repo;
  Text tag;  // "latest" when absent
};
TW_JSON_RECORD(TagImageOptions, (repo), (tag))

struct PruneImagesOptions {
  Opt<std::map<std::string, std::vector<std::string>>> filters;  // {} when absent
};
TW_JSON_RECORD(PruneImagesOptions, (filters))

struct ImportImageOptions {
  Flag quiet;  // false when absent
};
TW_JSON_RECORD(ImportImageOptions, (quiet))

struct ExportImageOptions {
  std::string save_path;
};
TW_JSON_RECORD(ExportImageOptions, (save_path))

// GET /images/json with no query: the engine's defaults decide what is listed.
Request list_images_request();
// GET /images/{name}/json
Request inspect_image_request(std::string_view image);
// POST /images/create?fromImage=reference with the credentials' header when
// there are any; no body.
Request pull_image_request(std::string reference, const std::optional<DockerCredentials>& credentials);
// POST /images/{name}/push, ?tag=… only when a tag is given, Content-Type
// application/json, an empty body and always X-Registry-Auth (all seven
// members null without credentials).
Request push_image_request(std::string_view image, const std::optional<std::string>& tag,
                           const DockerCredentials& credentials);
// GET /images/{name}/history
Request image_history_request(std::string_view image);
// GET /distribution/{name}/json, anonymous: the engine asks the registry
// without credentials.
Request inspect_registry_image_request(std::string_view image);
// The same with the credentials' X-Registry-Auth: the engine asks the
// registry with that login.
Request inspect_registry_image_request(std::string_view image, const DockerCredentials& credentials);
// GET /images/search?term=…&filters={}
Request search_images_request(std::string term);
// DELETE /images/{name}: no query without options, else force and noprune.
Request remove_image_request(std::string_view image, const std::optional<RemoveImageOptions>& options);
// POST /images/{name}/tag?repo=…&tag=… (tag "latest" when absent).
Request tag_image_request(std::string_view image, const TagImageOptions& options);
// POST /images/prune: no query without options, else filters as JSON text
// ("{}" when the options hold none).
Request prune_images_request(const std::optional<PruneImagesOptions>& options = std::nullopt);
// POST /images/load?quiet=…, the archive streamed from the file.
Request load_image_request(std::filesystem::path archive, bool quiet);
// GET /images/{name}/get: the image as a tar archive.
Request export_image_request(std::string_view image);

// The text of each item of a prune reply: its Deleted id, or "" for an
// item that only reports an untagged reference.
std::vector<std::string> deleted_images(const ImagesPruneResponse& reply);
// Drops the null members of every object inside `value`, as the engine's
// typed records leave out what they do not hold.
Json without_nulls(Json value);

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
// The progress items of the push, one document each.
boost::asio::awaitable<JsonLines> push_image(Client& client, std::string image, std::optional<std::string> tag,
                                             DockerCredentials credentials);
boost::asio::awaitable<DistributionInspect> inspect_registry_image_as(Client& client, std::string image,
                                                                      DockerCredentials credentials);
boost::asio::awaitable<ImagesPruneResponse> prune_images(Client& client);
boost::asio::awaitable<ImagesPruneResponse> prune_images_with(Client& client, std::optional<PruneImagesOptions> options);
boost::asio::awaitable<ImageInspect> inspect_image_record(Client& client, std::string image);
boost::asio::awaitable<std::vector<HistoryResponseItem>> image_history(Client& client, std::string image);
boost::asio::awaitable<DistributionInspect> inspect_registry_image(Client& client, std::string image);
boost::asio::awaitable<std::vector<ImageSearchResponseItem>> search_images(Client& client, std::string term);
boost::asio::awaitable<std::vector<ImageDeleteResponseItem>> remove_image(Client& client, std::string image,
                                                                          std::optional<RemoveImageOptions> options);
boost::asio::awaitable<void> tag_image(Client& client, std::string image, TagImageOptions options);
// Sends the archive and reads the engine's progress to its end; an item
// with an error is EngineError::stream_item. A file that cannot be read or
// that shrinks while it is sent is EngineError kind file.
boost::asio::awaitable<void> load_image(Client& client, std::filesystem::path archive, bool quiet);
// The archive written beside `file` and renamed into place once it has
// arrived whole: on any failure an earlier file stays as it was.
boost::asio::awaitable<void> export_image(Client& client, std::string image, std::filesystem::path file);

}  // namespace engine::api
