#include "commands/k8s/watch.hpp"

#include "kube/error.hpp"
#include "kube/watch.hpp"
#include "state/app_state.hpp"
#include "state/client_registry.hpp"
#include "state/close_channel.hpp"
#include "util/json_text_writer.hpp"
#include "util/runtime.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace commands::k8s {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;
using util::Json;

struct WatchTarget {
  std::string group;
  std::string version;
  std::string plural;
  bool namespaced = true;
  std::string namespace_;  // "" with a namespaced kind: every namespace
  std::optional<std::string> resource_version;
};
TW_JSON_RECORD(WatchTarget, (group), (version), (plural), (namespaced), (namespace_, "namespace"),
               (resource_version, "resourceVersion"))

awaitable<void> stop_when_told(std::shared_ptr<kube::Watcher> watcher, util::OneshotReceiver cancel) {
  co_await cancel.wait();
  watcher->stop();
}

awaitable<void> feed(state::AppState app, std::string watch_id, std::shared_ptr<kube::Watcher> watcher,
                     dispatch::ChannelPtr channel, state::ChannelRegistration mine) {
  try {
    for (;;) {
      auto u = co_await watcher->next();
      if (u.type == kube::WatchUpdate::Type::ended) break;
      // The objects go on as the text they were read into, never as trees.
      bool delivered = true;
      if (u.type == kube::WatchUpdate::Type::listed) {
        delivered = channel->send_written(u.items_text.size() + u.resource_version.size() + 96, [&u](std::string& out) {
          out += R"({"type":"listed","data":{"items":[)";
          out += u.items_text;
          std::string().swap(u.items_text);  // in the payload now: let go of it before the page gets it
          out += R"(],"resourceVersion":)";
          util::json_text::write_string(out, u.resource_version);
          out += u.relisted ? R"(,"relisted":true}})" : R"(,"relisted":false}})";
        });
      } else {
        delivered = channel->send_written(u.object_text.size() + u.event_type.size() + 64, [&u](std::string& out) {
          out += R"({"type":"event","data":{"type":)";
          util::json_text::write_string(out, u.event_type);
          out += R"(,"object":)";
          out += u.object_text;
          out += "}}";
        });
      }
      if (!delivered) break;  // the page has gone
    }
  } catch (const kube::KubeError& e) {
    channel->send(Json{{"type", "error"}, {"data", e.what()}});
  }
  watcher->stop();
  co_await state::close_channel(app, state::ChannelKind::K8sWatch, watch_id, mine);
}

awaitable<Result<void>> watch_objects(state::AppState& app, std::string cluster_id, std::string watch_id, WatchTarget target,
                                      dispatch::ChannelPtr channel) {
  auto found = co_await state::get_kube_client(app, cluster_id);
  if (!found) co_return found.error();
  kube::Kind kind{target.group, target.version, target.plural, target.namespaced};
  auto scope = !target.namespaced ? kube::Scope::cluster()
               : target.namespace_.empty() ? kube::Scope::all()
                                           : kube::Scope::in(target.namespace_);
  try {
    kube::collection_path(kind, scope);  // a bad namespace is this call's error, not the feed's
  } catch (const kube::KubeError& e) {
    co_return AppError::kube_client_error(e.what());
  }
  auto watcher = std::make_shared<kube::Watcher>(found.value(), kind, scope, kube::ListOptions{},
                                                 target.resource_version.value_or(""));
  watcher->deliver_text();
  auto [tx, rx] = util::make_oneshot();
  auto mine = co_await state::register_channel(app, state::ChannelKind::K8sWatch, watch_id, std::move(tx));
  runtime::spawn(stop_when_told(watcher, std::move(rx)));
  runtime::spawn(feed(app, std::move(watch_id), watcher, std::move(channel), mine));
  co_return Result<void>();
}

}  // namespace

void register_watch_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("k8s_watch_objects",
                 params<std::string, std::string, WatchTarget, dispatch::ChannelPtr>("clusterId", "watchId", "target", "channel"),
                 [](state::AppState& app, std::string cluster_id, std::string watch_id, WatchTarget target,
                    dispatch::ChannelPtr channel) {
                   return watch_objects(app, std::move(cluster_id), std::move(watch_id), std::move(target), std::move(channel));
                 });
  table.add_task("k8s_stop_watch_objects", params<std::string>("watchId"),
                 [](state::AppState& app, std::string watch_id) -> awaitable<Result<void>> {
                   co_await state::close_channel(app, state::ChannelKind::K8sWatch, watch_id);
                   co_return Result<void>{};
                 });
}

}  // namespace commands::k8s
