#include "kube/watch.hpp"

#include "kube/error.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace kube {

namespace asio = boost::asio;

Watcher::Watcher(std::shared_ptr<Client> client, Kind kind, Scope scope, ListOptions selectors, std::string resource_version)
    : client_(std::move(client)), kind_(std::move(kind)), scope_(std::move(scope)), selectors_(std::move(selectors)),
      resource_version_(std::move(resource_version)), need_list_(resource_version_.empty()) {}

Watcher::~Watcher() = default;

void Watcher::stop() {
  stopped_ = true;
  if (stream_) stream_->close();
}

asio::awaitable<WatchUpdate> Watcher::next() {
  for (;;) {
    if (stopped_) co_return WatchUpdate{};
    if (need_list_) {
      ListOptions options = selectors_;
      options.limit.reset();
      options.continue_token.clear();
      options.resource_version.clear();
      auto listed = co_await list_all(*client_, kind_, scope_, options);
      resource_version_ = listed.resource_version;
      need_list_ = false;
      WatchUpdate u{.type = WatchUpdate::Type::listed, .relisted = listed_once_};
      listed_once_ = true;
      u.items = std::move(listed.items);
      u.resource_version = resource_version_;
      co_return u;
    }
    if (!stream_) {
      Request r{.path = collection_path(kind_, scope_)};
      if (!selectors_.label_selector.empty()) r.query.emplace_back("labelSelector", selectors_.label_selector);
      if (!selectors_.field_selector.empty()) r.query.emplace_back("fieldSelector", selectors_.field_selector);
      r.query.emplace_back("watch", "1");
      r.query.emplace_back("allowWatchBookmarks", "true");
      r.query.emplace_back("resourceVersion", resource_version_);
      r.query.emplace_back("timeoutSeconds", std::to_string(kWatchSeconds));
      try {
        stream_ = co_await client_->stream(std::move(r));
      } catch (const KubeError& e) {
        if (e.status() != 410) throw;
        need_list_ = true;
        continue;
      }
      if (stopped_) stream_->close();
    }
    auto line = co_await stream_->read_line();
    if (!line) {
      stream_.reset();  // the server ended the watch: reopen it where it stopped
      continue;
    }
    if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
    util::Json event;
    try {
      event = util::parse_json(*line);
    } catch (const util::JsonError& e) {
      stream_.reset();
      throw KubeError::decode(e.what());
    }
    if (!event.is_object() || !event.contains("type") || !event["type"].is_string() || !event.contains("object")) {
      stream_.reset();
      throw KubeError::decode("a watch event without type or object");
    }
    auto type = event["type"].get<std::string>();
    auto& object = event["object"];
    if (type == "ERROR") {
      stream_.reset();
      int code = object.is_object() ? object.value("code", 0) : 0;
      if (code == 410) {
        need_list_ = true;
        continue;
      }
      throw KubeError::api(code, object, util::dump_json(object));
    }
    if (object.is_object())
      if (auto m = object.find("metadata"); m != object.end() && m->is_object())
        if (auto rv = m->find("resourceVersion"); rv != m->end() && rv->is_string()) resource_version_ = rv->get<std::string>();
    WatchUpdate u{.type = WatchUpdate::Type::event};
    u.event_type = std::move(type);
    u.object = std::move(object);
    u.resource_version = resource_version_;
    co_return u;
  }
}

}  // namespace kube
