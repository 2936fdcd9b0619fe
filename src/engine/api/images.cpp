/*
 * Covers the life of an image in the engine: listing, pulling, pushing, tagging, inspecting,
 * removing, and moving it to or from an archive file. Builders produce a Request and the
 * coroutines send it in one of several ways: as a decoded model, as raw JSON, as a stream of JSON
 * lines, or as a download to disk. Some replies are then normalised, by filling in records or
 * dropping nulls, before the caller sees them. Registry logins travel in a header made by one
 * shared helper.
 */
#include "engine/api/images.hpp"

#include "engine/client.hpp"
#include "engine/model_reply.hpp"
#include "engine/target.hpp"
#include "util/base64.hpp"

#include <algorithm>

namespace engine::api {

using boost::asio::awaitable;

Request list_images_request() { return Request{.path = "/images/json"}; }

Request inspect_image_request(std::string_view image) { return Request{.path = path({"images", image, "json"})}; }

// The reference goes whole into fromImage, with any tag or digest still in it; nothing is split
// off into a separate tag parameter.
Request pull_image_request(std::string reference, const std::optional<DockerCredentials>& credentials) {
  Request r{.method = Method::post, .path = "/images/create"};
  r.query = {{"fromImage", std::move(reference)}};
  if (credentials) r.headers = registry_auth_headers(*credentials);
  return r;
}

Request push_image_request(std::string_view image, const std::optional<std::string>& tag,
                           const DockerCredentials& credentials) {
  Request r{.method = Method::post, .path = path({"images", image, "push"})};
  if (tag) r.query = {{"tag", *tag}};
  // This assignment replaces the whole header list, so Content-Type has to be appended after it;
  // in the reverse order it would be lost.
  r.headers = registry_auth_headers(credentials);
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

Request image_history_request(std::string_view image) {
  return Request{.path = path({"images", image, "history"})};
}

Request inspect_registry_image_request(std::string_view image) {
  return Request{.path = path({"distribution", image, "json"})};
}

// Builds on the anonymous form, so the two requests differ in their headers alone.
Request inspect_registry_image_request(std::string_view image, const DockerCredentials& credentials) {
  Request r = inspect_registry_image_request(image);
  r.headers = registry_auth_headers(credentials);
  return r;
}

Request search_images_request(std::string term) {
  return Request{.path = "/images/search", .query = {{"term", std::move(term)}, {"filters", "{}"}}};
}

// An unset flag inside given options is sent as an explicit false, whereas absent options send
// neither flag.
Request remove_image_request(std::string_view image, const std::optional<RemoveImageOptions>& options) {
  Request r{.method = Method::delete_, .path = path({"images", image})};
  if (options) {
    r.query = {{"force", query_flag(options->force.value_or(false))},
               {"noprune", query_flag(options->noprune.value_or(false))}};
  }
  return r;
}

Request tag_image_request(std::string_view image, const TagImageOptions& options) {
  return Request{.method = Method::post,
                 .path = path({"images", image, "tag"}),
                 .query = {{"repo", options.repo}, {"tag", options.tag.value_or("latest")}}};
}

Request prune_images_request(const std::optional<PruneImagesOptions>& options) {
  Request r{.method = Method::post, .path = "/images/prune"};
  if (options) {
    Json filters = options->filters ? json_codec::to_json(*options->filters) : Json::object();
    r.query = {{"filters", util::dump_json(filters)}};
  }
  return r;
}

Request load_image_request(std::filesystem::path archive, bool quiet) {
  return Request{.method = Method::post,
                 .path = "/images/load",
                 .query = {{"quiet", query_flag(quiet)}},
                 .body = FileBody{std::move(archive), "application/json"}};
}

Request export_image_request(std::string_view image) { return Request{.path = path({"images", image, "get"})}; }

// Gives one entry per item in the same order, so the size of the result equals the number of
// items, empty texts included. A reply without a list gives an empty vector.
std::vector<std::string> deleted_images(const ImagesPruneResponse& reply) {
  std::vector<std::string> out;
  if (reply.ImagesDeleted)
    for (const auto& item : *reply.ImagesDeleted) out.push_back(item.Deleted.value_or(""));
  return out;
}

// Works recursively on a value it owns, moving the children instead of copying them. Nulls are
// dropped where an object holds them, not where an array does, so array positions stay put:
// {"a":null,"b":[null,{"c":null}]} becomes {"b":[null,{}]}. An object that loses its last member
// remains as {}, and a null passed in directly comes back as null.
Json without_nulls(Json value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it)
      if (!it.value().is_null()) out[it.key()] = without_nulls(std::move(it.value()));
    return out;
  }
  if (value.is_array())
    for (auto& item : value) item = without_nulls(std::move(item));
  return value;
}

Headers registry_auth_headers(const DockerCredentials& credentials) {
  std::string encoded = util::base64_encode(util::dump_json(json_codec::to_json(credentials)));
  // These two replacements turn standard base64 into the URL-safe alphabet, so "ab+/" becomes
  // "ab-_". The length does not change and any padding is left in place.
  std::replace(encoded.begin(), encoded.end(), '+', '-');
  std::replace(encoded.begin(), encoded.end(), '/', '_');
  return {{"X-Registry-Auth", std::move(encoded)}};
}

namespace {
// Passes each record through complete_image_summary and puts it back in its slot, keeping order
// and count.
std::vector<ImageSummary> completed(std::vector<ImageSummary> list) {
  for (auto& image : list) image = complete_image_summary(std::move(image));
  return list;
}
}  // namespace

// For a reply that is already parsed: it applies the same completion as list_images, so both
// routes yield records of the same form.
std::vector<ImageSummary> image_list(const Json& reply) { return completed(read_model<std::vector<ImageSummary>>(reply)); }

awaitable<std::vector<ImageSummary>> list_images(Client& client) {
  co_return completed(co_await request_model<std::vector<ImageSummary>>(client, list_images_request()));
}

// Shares the request of list_images but skips the completion step, since the records are decoded
// into a smaller type.
awaitable<std::vector<ImageSummaryTotals>> list_image_totals(Client& client) {
  co_return co_await request_model<std::vector<ImageSummaryTotals>>(client, list_images_request());
}

awaitable<Json> inspect_image(Client& client, std::string image) {
  co_return co_await client.json(inspect_image_request(image));
}

// Returns the reader without looking at the items, so the caller has to read it to the end and
// check for errors reported inside the stream, as load_image does for its own reply.
awaitable<JsonLines> pull_image(Client& client, std::string reference, std::optional<DockerCredentials> credentials) {
  co_return co_await client.json_lines(pull_image_request(std::move(reference), credentials));
}

awaitable<JsonLines> push_image(Client& client, std::string image, std::optional<std::string> tag,
                               DockerCredentials credentials) {
  co_return co_await client.json_lines(push_image_request(image, tag, credentials));
}

awaitable<DistributionInspect> inspect_registry_image_as(Client& client, std::string image,
                                                         DockerCredentials credentials) {
  co_return co_await request_model<DistributionInspect>(client, inspect_registry_image_request(image, credentials));
}

// Without a filter the engine falls back on its default, which removes dangling images and keeps
// unused ones that have a tag.
awaitable<ImagesPruneResponse> prune_images(Client& client) {
  co_return co_await request_model<ImagesPruneResponse>(client, prune_images_request());
}

awaitable<ImagesPruneResponse> prune_images_with(Client& client, std::optional<PruneImagesOptions> options) {
  co_return co_await request_model<ImagesPruneResponse>(client, prune_images_request(options));
}

awaitable<ImageInspect> inspect_image_record(Client& client, std::string image) {
  auto record = co_await request_model<ImageInspect>(client, inspect_image_request(image));
  // The loop holds pointers so that the members of record are changed in place. The first star
  // reaches the optional, whose test skips absent members; the second reaches the JSON inside it.
  for (auto* nested : {&record.Config, &record.GraphDriver, &record.RootFS, &record.Metadata})
    if (*nested) **nested = without_nulls(std::move(**nested));
  co_return record;
}

awaitable<std::vector<HistoryResponseItem>> image_history(Client& client, std::string image) {
  auto layers = co_await request_model<std::vector<HistoryResponseItem>>(client, image_history_request(image));
  // Each layer is completed in place, so the engine's order is kept.
  for (auto& layer : layers) layer = complete_history_item(std::move(layer));
  co_return layers;
}

awaitable<DistributionInspect> inspect_registry_image(Client& client, std::string image) {
  co_return co_await request_model<DistributionInspect>(client, inspect_registry_image_request(image));
}

awaitable<std::vector<ImageSearchResponseItem>> search_images(Client& client, std::string term) {
  co_return co_await request_model<std::vector<ImageSearchResponseItem>>(client, search_images_request(std::move(term)));
}

awaitable<std::vector<ImageDeleteResponseItem>> remove_image(Client& client, std::string image,
                                                             std::optional<RemoveImageOptions> options) {
  co_return co_await request_model<std::vector<ImageDeleteResponseItem>>(client, remove_image_request(image, options));
}

awaitable<void> tag_image(Client& client, std::string image, TagImageOptions options) {
  co_await client.request(tag_image_request(image, options));
}

awaitable<void> load_image(Client& client, std::filesystem::path archive, bool quiet) {
  auto lines = co_await client.json_lines(load_image_request(std::move(archive), quiet));
  // The engine can report a failed load inside a reply that began successfully, so the status
  // alone proves nothing. Reading until next() yields nothing also means that the call does not
  // return before the engine has finished reporting.
  while (auto item = co_await lines.next()) {
    auto progress = read_model<ProgressItem>(*item);
    if (progress.error) {
      // The remaining items are not wanted after an error, so the stream is closed before the
      // exception leaves the loop.
      lines.close();
      throw EngineError::stream_item(*progress.error);
    }
  }
}

// The reply goes through download instead of being decoded, as it is a tar archive and not JSON.
awaitable<void> export_image(Client& client, std::string image, std::filesystem::path file) {
  co_await client.download(export_image_request(image), std::move(file));
}

}  // namespace engine::api
