#include "commands/k8s/watch.hpp"

#include "kube/error.hpp"
#include "kube/feed_views.hpp"
#include "kube/watch.hpp"
#include "state/app_state.hpp"
#include "state/close_channel.hpp"
#include "state/with_kube.hpp"
#include "util/json_text_writer.hpp"
#include "util/runtime.hpp"

#include <boost/asio/steady_timer.hpp>

#include <fmt/format.h>

#include <chrono>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace commands::k8s {

namespace {

namespace asio = boost::asio;
using asio::awaitable;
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
  std::optional<std::string> view;  // a view of kube/feed_views.hpp; none: the objects whole
};
TW_JSON_RECORD(WatchTarget, (group), (version), (plural), (namespaced), (namespace_, "namespace"),
               (resource_version, "resourceVersion"), (view))

// How long a change may wait for the ones after it, and how large a batch may
// grow before it goes at once.
constexpr auto kBatchWindow = std::chrono::milliseconds(100);
constexpr std::size_t kBatchBytes = std::size_t{4} << 20;

// The changes of one window, written as one "events" message. Everything here
// runs on the runtime's one thread: the feed adds, the window's timer sends.
class EventBatch : public std::enable_shared_from_this<EventBatch> {
 public:
  explicit EventBatch(dispatch::ChannelPtr channel) : channel_(std::move(channel)), timer_(runtime::io()) {}

  // False once the page has gone.
  bool add(const std::string& type, const std::string& object) {
    text_ += text_.empty() ? R"({"type":"events","data":[)" : ",";
    text_ += R"({"type":)";
    util::json_text::write_string(text_, type);
    text_ += R"(,"object":)";
    text_ += object;
    text_ += '}';
    if (text_.size() >= kBatchBytes) return send();
    if (!armed_) {
      armed_ = true;
      timer_.expires_after(kBatchWindow);
      timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        self->armed_ = false;
        if (!ec) self->send();
      });
    }
    return alive_;
  }

  // What the window holds, now.
  bool send() {
    if (text_.empty() || !alive_) return alive_;
    text_ += "]}";
    std::string message;
    message.swap(text_);
    alive_ = channel_->send_written(message.size(), [&message](std::string& out) { out += message; });
    return alive_;
  }

  void stop() { timer_.cancel(); }

 private:
  dispatch::ChannelPtr channel_;
  asio::steady_timer timer_;
  std::string text_;
  bool armed_ = false;
  bool alive_ = true;
};

bool send_page(dispatch::Channel& channel, kube::WatchUpdate& u) {
  return channel.send_written(u.items_text.size() + u.resource_version.size() + 128, [&u](std::string& out) {
    out += R"({"type":"listed","data":{"items":[)";
    out += u.items_text;
    std::string().swap(u.items_text);  // in the payload now: let go of it before the page gets it
    out += R"(],"resourceVersion":)";
    util::json_text::write_string(out, u.resource_version);
    out += u.relisted ? R"(,"relisted":true)" : R"(,"relisted":false)";
    out += u.first_page ? R"(,"first":true)" : R"(,"first":false)";
    out += u.more ? R"(,"last":false}})" : R"(,"last":true}})";
  });
}

awaitable<void> feed(state::AppState app, std::string watch_id, std::shared_ptr<kube::Watcher> watcher,
                     dispatch::ChannelPtr channel, state::ChannelRegistration mine) {
  auto batch = std::make_shared<EventBatch>(channel);
  try {
    for (;;) {
      auto u = co_await watcher->next();
      if (u.type == kube::WatchUpdate::Type::ended) break;
      // The objects go on as the text they were read into, never as trees;
      // changes before a list go first, so the page sees them in order.
      const bool delivered = u.type == kube::WatchUpdate::Type::listed ? batch->send() && send_page(*channel, u)
                                                                        : batch->add(u.event_type, u.object_text);
      if (!delivered) break;  // the page has gone
    }
  } catch (const kube::KubeError& e) {
    batch->send();
    channel->send(Json{{"type", "error"}, {"data", e.what()}});
  }
  batch->stop();
  watcher->stop();
  co_await state::close_channel(app, state::ChannelKind::K8sWatch, watch_id, mine);
}

awaitable<Result<void>> watch_objects(state::AppState& app, std::string cluster_id, std::string watch_id, WatchTarget target,
                                      dispatch::ChannelPtr channel) {
  auto found = co_await state::get_kube_client(app, cluster_id);
  if (!found) co_return found.error();
  const kube::ObjectText* as = &kube::objects_as_sent();
  if (target.view) {
    as = kube::find_feed_view(*target.view);
    if (!as) co_return AppError::other(fmt::format("no view named \"{}\"", *target.view));
  }
  kube::Kind kind{target.group, target.version, target.plural, target.namespaced};
  auto scope = !target.namespaced ? kube::Scope::cluster()
               : target.namespace_.empty() ? kube::Scope::all()
                                           : kube::Scope::in(target.namespace_);
  try {
    kube::collection_path(kind, scope);  // a bad namespace is this call's error, not the feed's
  } catch (const kube::KubeError& e) {
    co_return state::app_error_from_kube(e);
  }
  auto watcher = std::make_shared<kube::Watcher>(found.value(), kind, scope, kube::ListOptions{},
                                                 target.resource_version.value_or(""));
  watcher->deliver_text(*as);
  auto [tx, rx] = util::make_oneshot();
  auto mine = co_await state::register_channel(app, state::ChannelKind::K8sWatch, watch_id, std::move(tx));
  runtime::spawn(kube::stop_when_told(watcher, std::move(rx)));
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
