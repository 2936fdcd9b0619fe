/*
 * Checks for and pulls the helper image, creates and starts a helper for one volume, and removes
 * helpers singly or in one sweep. The helper label ties these together: the create body writes it,
 * remove_browser demands it before touching a container, and the sweep filters on it. Creating
 * does not pull, so the image has to be on the engine first. No state is kept here; between calls
 * a helper is known by the id returned from its creation and by its labels on the engine.
 */
#include "commands/volume_browse.hpp"

#include "engine/api/containers.hpp"
#include "engine/api/images.hpp"
#include "engine/api/volumes.hpp"
#include "engine/client.hpp"
#include "engine/streams.hpp"
#include "registry/image_pull.hpp"
#include "services/labelled_containers.hpp"
#include "state/app_state.hpp"
#include "state/with_engine.hpp"
#include "util/uuid.hpp"

#include <fmt/format.h>

namespace commands {

namespace {

namespace api = engine::api;
using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

// Gives "tarnowick.volume-browser=true", the key=value form of the engine's label filter. The
// value has to stay the one that volume_browser_create_body writes and is_helper compares, or the
// sweep would pass helpers by.
std::string label_filter() { return std::string(kVolumeBrowserLabel) + "=true"; }

awaitable<VolumeBrowserImageStatus> check_image(engine::Client& client) {
  bool exists = true;
  try {
    co_await client.request(api::inspect_image_request(kVolumeBrowserImage));
  } catch (const engine::EngineError&) {
    // Any engine error counts as "not there", a missing image and a failed request alike; the
    // status is still returned, with exists = false.
    exists = false;
  }
  co_return VolumeBrowserImageStatus{exists, std::string(kVolumeBrowserImage)};
}

VolumeBrowserPullProgress progress_of(const engine::CreateImageInfo& item) {
  VolumeBrowserPullProgress out;
  out.status = item.status;
  out.progress = item.progress;
  // The detail is built only when the item has one, so an absent detail is written as null and not
  // as an object with two nulls.
  if (item.progressDetail)
    out.progress_detail = VolumeBrowserProgressDetail{item.progressDetail->current, item.progressDetail->total};
  out.id = item.id;
  return out;
}

// A document that does not fit the model becomes an error value instead of an exception, so
// pull_image handles it on the same path as an error the engine reports inside the stream.
registry::PullItem read_item(const engine::Json& document) {
  try {
    return engine::read_model<engine::CreateImageInfo>(document);
  } catch (const engine::EngineError& e) {
    return e;
  }
}

// Ends with the stream, at its first failure, or as soon as the page that
// asked for it is gone (the pull is then dropped).
awaitable<void> pull_image(engine::Client& client, dispatch::ChannelPtr channel) {
  auto lines = co_await api::pull_image(client, std::string(kVolumeBrowserImage), std::nullopt);
  while (auto document = co_await lines.next()) {
    // A pull can fail after its stream has begun, so each document is checked before it is
    // forwarded. The first error closes the stream and is thrown as the command's failure.
    auto item = registry::pull_error_to_result(read_item(*document));
    if (!item) {
      lines.close();
      throw item.error();
    }
    if (!channel->send(json_codec::to_json(progress_of(item.value())))) {
      lines.close();
      co_return;
    }
  }
}

// The volume is looked up first: a name that is no volume (a host path
// among them) creates nothing.
awaitable<std::string> create_browser(engine::Client& client, std::string volume) {
  // Only the throw on failure matters, the reply is unused. Without this request the engine would
  // create a missing volume by itself when a container mounts it by name.
  co_await client.request(api::inspect_volume_request(volume));
  // Container names are unique on an engine; the random suffix lets several helpers exist side by
  // side, even for the same volume.
  engine::Request create{.method = engine::Method::post,
                         .path = "/containers/create",
                         .query = {{"name", std::string(kVolumeBrowserNamePrefix) + util::random_uuid_v4()}},
                         .body = volume_browser_create_body(volume)};
  auto reply = co_await client.json(std::move(create));
  std::string id = reply.value("Id", std::string());
  // A missing "Id" reads as an empty string above. It is refused here because the start request
  // and the page's later removal both depend on a real id.
  if (id.empty()) throw engine::EngineError::protocol("the engine answered the create without an Id");
  // A start failure leaves the helper created and labelled: the next start's sweep removes it.
  co_await client.request(api::start_container_request(id));
  co_return id;
}

// Only a container labelled as a helper is stopped and removed; one that is
// gone already resolves with null, any other is left alone and refused.
bool is_helper(const engine::Json& record) {
  // Config and Labels can be missing or null in a record, so each level is tested before the next
  // is read. Only the string "true" counts as the mark; a label with another value does not make a
  // helper.
  const auto config = record.find("Config");
  if (config == record.end() || !config->is_object()) return false;
  const auto labels = config->find("Labels");
  if (labels == config->end() || !labels->is_object()) return false;
  const auto mark = labels->find(std::string(kVolumeBrowserLabel));
  return mark != labels->end() && *mark == "true";
}

awaitable<Result<void>> remove_browser(engine::Client& client, std::string id) {
  engine::Json record;
  try {
    record = co_await client.json(api::inspect_container_request(id));
  } catch (const engine::EngineError&) {
    // Gone already, or nothing to tell it by: a helper left is the next sweep's.
    co_return Result<void>{};
  }
  if (!is_helper(record)) co_return AppError::other(fmt::format("Container {} is not a volume browser helper", id));
  // A failed stop is passed over, because the forced removal below also takes a container that is
  // still running.
  try {
    co_await client.request(api::stop_container_request(id, 1));
  } catch (const engine::EngineError&) {
  }
  try {
    // `force` covers a helper that did not stop; with `v` false the engine is not asked to delete
    // volumes along with the container.
    api::RemoveContainerOptions remove{.v = false, .force = true, .link = false};
    co_await client.request(api::remove_container_request(id, remove));
  } catch (const engine::EngineError&) {
    // Stopped, it was removed by the engine already (AutoRemove).
  }
  co_return Result<void>{};
}

}  // namespace

// For the volume "db" the body has one mount with Source "db" and Target "/data", and the labels
// "tarnowick.volume-browser" = "true" and "tarnowick.volume-name" = "db".
engine::Json volume_browser_create_body(std::string_view volume) {
  engine::Json mount = engine::Json::object();
  mount["Type"] = "volume";
  mount["Source"] = std::string(volume);
  mount["Target"] = std::string(kVolumeBrowserMount);
  engine::Json labels = engine::Json::object();
  labels[std::string(kVolumeBrowserLabel)] = "true";
  labels[std::string(kVolumeNameLabel)] = std::string(volume);
  engine::Json host = engine::Json::object();
  host["Mounts"] = engine::Json::array();
  host["Mounts"].push_back(std::move(mount));
  // The engine deletes the helper as soon as it stops, which is why remove_browser accepts a
  // removal that fails after its stop.
  host["AutoRemove"] = true;
  engine::Json body = engine::Json::object();
  body["Image"] = std::string(kVolumeBrowserImage);
  // A container runs only as long as its main process; an endless sleep keeps the helper up until
  // it is stopped.
  body["Cmd"] = engine::Json::array({"sleep", "infinity"});
  body["Labels"] = std::move(labels);
  body["HostConfig"] = std::move(host);
  return body;
}

// An engine failure is handed back as a value, so the caller can note it and go on; nullopt means
// the sweep ran through. Other exceptions still propagate.
awaitable<std::optional<engine::EngineError>> cleanup_stale_volume_browsers(engine::Client& client) {
  try {
    co_await services::remove_labelled_containers(client, label_filter());
  } catch (const engine::EngineError& e) {
    co_return e;
  }
  co_return std::nullopt;
}

void register_volume_browse_commands(dispatch::CommandTable& table) {
  using dispatch::ChannelPtr;
  using dispatch::params;
  using state::AppState;
  using state::with_engine;

  table.add_task("check_volume_browser_image", params<>(), [](AppState& app) { return with_engine(app, check_image); });
  table.add_task("pull_volume_browser_image", params<ChannelPtr>("channel"), [](AppState& app, ChannelPtr channel) {
    return with_engine(app, pull_image, std::move(channel));
  });
  table.add_task("create_volume_browser", params<std::string>("volumeName"), [](AppState& app, std::string volume) {
    return with_engine(app, create_browser, std::move(volume));
  });
  // Takes the id that create_volume_browser answered with; the label check in remove_browser
  // refuses the id of a container that is no helper.
  table.add_task("remove_volume_browser", params<std::string>("containerId"), [](AppState& app, std::string id) {
    return with_engine(app, remove_browser, std::move(id));
  });
}

}  // namespace commands
