#include "commands/k8s/event.hpp"

#include "kube/builtin_kinds.hpp"
#include "kube/error.hpp"
#include "kube/feed_views.hpp"
#include "kube/typed_list.hpp"
#include "kube/views.hpp"
#include "kube/watch.hpp"
#include "state/app_state.hpp"
#include "state/close_channel.hpp"
#include "state/with_kube.hpp"
#include "util/log.hpp"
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
using dispatch::Result;
using kube::views::K8sEventInfo;

constexpr std::string_view kKubeEventLog = "tarnowick_lib::commands::k8s::event";
using kube::kEvents;
constexpr auto kPeriod = std::chrono::milliseconds(200);

// The Events of a watch as the text of their records, never as trees.
const kube::ObjectText& event_records() { return kube::records_of<kube::models::Event, kube::views::to_event_info>(); }

// What one period of a watch brings, sent as one {"type":"batch"} message at
// each tick of a 200 ms clock; ticks missed while the runtime was busy are
// skipped, not caught up. Everything here runs on the runtime's one thread:
// the feed adds, the timer sends.
class EventBatches : public std::enable_shared_from_this<EventBatches> {
 public:
  EventBatches(dispatch::ChannelPtr channel, std::shared_ptr<kube::Watcher> watcher)
      : channel_(std::move(channel)), watcher_(std::move(watcher)), timer_(runtime::io()) {}

  void start() {
    next_ = std::chrono::steady_clock::now();
    arm();
  }
  // `records`: one or more records with commas between them.
  void add(std::string_view records) {
    if (records.empty()) return;
    if (!text_.empty()) text_ += ',';
    text_ += records;
  }
  // Sends what is held. A page that has gone ends the watch here: nobody will
  // see what it would bring.
  void flush() {
    if (text_.empty() || gone_) return;
    std::string data;
    data.swap(text_);
    const bool sent = channel_->send_written(data.size() + 32, [&data](std::string& out) {
      out += R"({"type":"batch","data":[)";
      out += data;
      out += "]}";
    });
    if (!sent) {
      gone_ = true;
      watcher_->stop();
    }
  }
  // Held records are dropped (a failed watch ends without its last batch).
  void drop() { std::string().swap(text_); }
  void stop() { timer_.cancel(); }

 private:
  void arm() {
    const auto now = std::chrono::steady_clock::now();
    next_ += kPeriod;
    if (next_ <= now) next_ += ((now - next_) / kPeriod + 1) * kPeriod;
    timer_.expires_at(next_);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return;
      self->flush();
      if (!self->gone_) self->arm();
    });
  }

  dispatch::ChannelPtr channel_;
  std::shared_ptr<kube::Watcher> watcher_;
  asio::steady_timer timer_;
  std::chrono::steady_clock::time_point next_;
  std::string text_;
  bool gone_ = false;
};

// Every Event listed and every one added or changed later goes to the page;
// deletions and bookmarks do not. A watch position the server no longer has
// is listed afresh by the watcher, and the new list is sent like the first.
awaitable<void> watch_k8s_events(std::shared_ptr<kube::Watcher> watcher, dispatch::ChannelPtr channel) {
  auto batches = std::make_shared<EventBatches>(std::move(channel), watcher);
  batches->start();
  try {
    for (;;) {
      auto u = co_await watcher->next();
      if (u.type == kube::WatchUpdate::Type::ended) break;
      if (u.type == kube::WatchUpdate::Type::listed) {
        batches->add(u.items_text);
      } else if (u.event_type == "ADDED" || u.event_type == "MODIFIED") {
        batches->add(u.object_text);
      }
    }
    batches->flush();
  } catch (const kube::KubeError& e) {
    logging::warn(kKubeEventLog, "failed to watch k8s events: {}", e.what());
    batches->drop();
  }
  batches->stop();
  watcher->stop();
}

awaitable<Result<void>> watch_events(state::AppState& app, std::string cluster_id, std::optional<std::string> ns,
                                     dispatch::ChannelPtr channel) {
  auto client = co_await state::get_kube_client(app, cluster_id);
  if (!client) co_return client.error();
  const auto scope = ns ? kube::Scope::in(*ns) : kube::Scope::all();
  try {
    kube::collection_path(kEvents, scope);  // an empty namespace is this call's error, not every namespace
  } catch (const kube::KubeError& e) {
    co_return state::app_error_from_kube(e);
  }
  auto watcher = std::make_shared<kube::Watcher>(client.value(), kEvents, scope);
  watcher->deliver_text(event_records());
  auto [tx, rx] = util::make_oneshot();
  // An older watch of the same key is fired by the registration and ends.
  co_await state::register_channel(app, state::ChannelKind::K8sEvents, event_watch_key(cluster_id, ns), std::move(tx));
  runtime::spawn(kube::stop_when_told(watcher, std::move(rx)));
  runtime::spawn(watch_k8s_events(watcher, std::move(channel)));
  co_return Result<void>{};
}

// One request, no limit: the server answers the whole list, in its order.
awaitable<std::vector<K8sEventInfo>> list_resource_events(kube::Client& client, std::string ns, std::string name,
                                                          std::string kind, std::string uid) {
  std::vector<K8sEventInfo> rows;
  kube::ListOptions options;
  options.field_selector = resource_events_selector(name, kind, uid);
  std::function<void(kube::models::Event&&)> on_event = [&rows](kube::models::Event&& e) {
    rows.push_back(kube::views::to_event_info(e));
  };
  co_await kube::list_each<kube::models::Event>(client, kEvents, kube::Scope::in(std::move(ns)), std::move(options),
                                                std::move(on_event));
  co_return rows;
}

}  // namespace

std::string event_watch_key(std::string_view cluster_id, const std::optional<std::string>& ns) {
  return fmt::format("{}:{}", cluster_id, ns ? std::string_view(*ns) : std::string_view("all"));
}

std::string resource_events_selector(std::string_view name, std::string_view kind, std::string_view uid) {
  return fmt::format("{},{},{}", kube::selector_term("involvedObject.name", name),
                     kube::selector_term("involvedObject.kind", kind), kube::selector_term("involvedObject.uid", uid));
}

void register_event_commands(dispatch::CommandTable& table) {
  using dispatch::ChannelPtr;
  using dispatch::params;
  using state::AppState;
  table.add_task("k8s_watch_events",
                 params<std::string, std::optional<std::string>, ChannelPtr>("clusterId", "namespace", "channel"),
                 [](AppState& app, std::string cluster_id, std::optional<std::string> ns, ChannelPtr channel) {
                   return watch_events(app, std::move(cluster_id), std::move(ns), std::move(channel));
                 });
  table.add_task("k8s_stop_watch_events", params<std::string, std::optional<std::string>>("clusterId", "namespace"),
                 [](AppState& app, std::string cluster_id, std::optional<std::string> ns) -> awaitable<Result<void>> {
                   co_return co_await state::close_channel(app, state::ChannelKind::K8sEvents, event_watch_key(cluster_id, ns));
                 });
  table.add_task("k8s_list_resource_events",
                 params<std::string, std::string, std::string, std::string, std::string>(
                     "clusterId", "namespace", "resourceName", "resourceKind", "resourceUid"),
                 [](AppState& app, std::string cluster_id, std::string ns, std::string name, std::string kind,
                    std::string uid) {
                   return state::with_kube(app, std::move(cluster_id), list_resource_events, std::move(ns), std::move(name),
                                           std::move(kind), std::move(uid));
                 });
}

}  // namespace commands::k8s
