#include "engine/api/images.hpp"

#include "engine/client.hpp"
#include "engine/target.hpp"
#include "util/base64.hpp"

#include <algorithm>

namespace engine::api {

using boost::asio::awaitable;

Request list_images_request() { return Request{.path = "/images/json"}; }

Request inspect_image_request(std::string_view image) { return Request{.path = path({"images", image, "json"})}; }

Request pull_image_request(std::string reference, const std::optional<DockerCredentials>& credentials) {
  Request r{.method = Method::post, .path = "/images/create"};
  r.query = {{"fromImage", std::move(reference)}};
  if (credentials) r.headers = registry_auth_headers(*credentials);
  return r;
}

Request prune_images_request() { return Request{.method = Method::post, .path = "/images/prune"}; }

Headers registry_auth_headers(const DockerCredentials& credentials) {
  std::string encoded = util::base64_encode(util::dump_json(json_codec::to_json(credentials)));
  std::replace(encoded.begin(), encoded.end(), '+', '-');
  std::replace(encoded.begin(), encoded.end(), '/', '_');
  return {{"X-Registry-Auth", std::move(encoded)}};
}

std::vector<ImageSummary> image_list(const Json& reply) {
  auto list = read_model<std::vector<ImageSummary>>(reply);
  for (auto& image : list) image = complete_image_summary(std::move(image));
  return list;
}

awaitable<std::vector<ImageSummary>> list_images(Client& client) {
  co_return image_list(co_await client.json(list_images_request()));
}

awaitable<std::vector<ImageSummaryTotals>> list_image_totals(Client& client) {
  co_return read_model<std::vector<ImageSummaryTotals>>(co_await client.json(list_images_request()));
}

awaitable<Json> inspect_image(Client& client, std::string image) {
  co_return co_await client.json(inspect_image_request(image));
}

awaitable<JsonLines> pull_image(Client& client, std::string reference, std::optional<DockerCredentials> credentials) {
  co_return co_await client.json_lines(pull_image_request(std::move(reference), credentials));
}

awaitable<ImagesPruneResponse> prune_images(Client& client) {
  co_return read_model<ImagesPruneResponse>(co_await client.json(prune_images_request()));
}

}  // namespace engine::api
