/*
 * Builds the volume requests and sends them, and holds filters_query, which the network list
 * shares. Volumes that come back from list, inspect and create all pass through volume_record
 * before the caller sees them, so a new call that returns volumes should do the same. Removal only
 * awaits the status.
 */
#include "engine/api/volumes.hpp"

#include "engine/client.hpp"
#include "engine/model_reply.hpp"
#include "engine/target.hpp"

namespace engine::api {

using boost::asio::awaitable;

Query filters_query(const std::optional<FilterMap>* filters) {
  // A null pointer means that no options were given. Otherwise the map becomes JSON text in one
  // parameter: a filter "label" with the values "a" and "b" gives filters={"label":["a","b"]}.
  if (!filters) return {};
  Json text = *filters ? json_codec::to_json(**filters) : Json::object();
  return {{"filters", util::dump_json(text)}};
}

Request list_volumes_request(const std::optional<ListVolumeOptions>& options) {
  return Request{.path = "/volumes", .query = filters_query(options ? &options->filters : nullptr)};
}

Request inspect_volume_request(std::string_view name) { return Request{.path = path({"volumes", name})}; }

Request create_volume_request(const CreateVolumeConfig& config) {
  // The body is filled by position: name, driver, driver options, labels. Absent maps are sent as
  // empty ones.
  VolumeCreateBody body{config.name, config.driver.value_or("local"), config.driver_opts.value_or(std::map<std::string, std::string>{}),
                        config.labels.value_or(std::map<std::string, std::string>{})};
  return Request{.method = Method::post, .path = "/volumes/create", .body = json_codec::to_json(body)};
}

Request remove_volume_request(std::string_view name, const std::optional<RemoveVolumeConfig>& options) {
  Request r{.method = Method::delete_, .path = path({"volumes", name})};
  // Given options always send the flag, so options with force absent give an explicit false.
  if (options) r.query = {{"force", query_flag(options->force.value_or(false))}};
  return r;
}

Request prune_volumes_request(const std::optional<PruneVolumeOptions>& options) {
  return Request{.method = Method::post, .path = "/volumes/prune",
                 .query = filters_query(options ? &options->filters : nullptr)};
}

awaitable<std::vector<Volume>> list_volumes(Client& client, std::optional<ListVolumeOptions> options) {
  auto reply = co_await request_model<VolumeListResponse>(client, list_volumes_request(options));
  std::vector<Volume> out;
  // The engine may send null in place of a list, which yields an empty vector here.
  if (reply.Volumes) {
    out.reserve(reply.Volumes->size());
    // The reply is local to this coroutine, so its volumes can be moved out instead of copied.
    for (auto& v : *reply.Volumes) out.push_back(volume_record(std::move(v)));
  }
  co_return out;
}

awaitable<Volume> inspect_volume(Client& client, std::string name) {
  co_return volume_record(co_await request_model<Volume>(client, inspect_volume_request(name)));
}

awaitable<Volume> create_volume(Client& client, CreateVolumeConfig config) {
  co_return volume_record(co_await request_model<Volume>(client, create_volume_request(config)));
}

awaitable<void> remove_volume(Client& client, std::string name, std::optional<RemoveVolumeConfig> options) {
  co_await client.request(remove_volume_request(name, options));
}

awaitable<VolumesPruneResponse> prune_volumes(Client& client, std::optional<PruneVolumeOptions> options) {
  co_return co_await request_model<VolumesPruneResponse>(client, prune_volumes_request(options));
}

}  // namespace engine::api
