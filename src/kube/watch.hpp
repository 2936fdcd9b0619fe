#pragma once
// List-then-watch of one kind in one scope: a first list in pages of 500,
// then a watch from its resourceVersion with bookmarks, asked to end before
// the client's read limit and reopened where it stopped. When the server no
// longer has that resourceVersion (410, as a status or an ERROR event) the
// watcher lists afresh and says so, so the caller replaces what it holds.
#include "kube/resource.hpp"

#include <memory>
#include <string>

namespace kube {

struct WatchUpdate {
  enum class Type {
    listed,  // `items` is the whole list at `resource_version`; `relisted` after a 410
    event,   // `event_type` ADDED, MODIFIED, DELETED or BOOKMARK with `object`
    ended,   // stop() was called
  };
  Type type = Type::ended;
  bool relisted = false;
  std::vector<util::Json> items;
  std::string event_type;
  util::Json object;
  std::string resource_version;
  // From a watcher told to deliver_text(), in place of `items` and `object`:
  // the objects as text, each written as dump_json writes its tree.
  std::string items_text;  // the items with commas between them (the inside of the list's array)
  std::string object_text;
};

class Watcher {
 public:
  // `selectors` gives the label and field selectors; its paging fields are the watcher's own.
  // A `resource_version` given: the watch starts there without a first list.
  Watcher(std::shared_ptr<Client> client, Kind kind, Scope scope, ListOptions selectors = {},
          std::string resource_version = {});
  ~Watcher();

  // The next update; throws KubeError for anything but a normal end or a 410.
  boost::asio::awaitable<WatchUpdate> next();
  // From any task of the runtime: the pending next() returns `ended`.
  void stop();
  // Updates carry their objects as text (`items_text`, `object_text`), never
  // built as trees: for a caller that passes them on whole. Before next().
  void deliver_text() { as_text_ = true; }
  const std::string& resource_version() const { return resource_version_; }
  // Seconds the server is asked to keep one watch open (below the read limit).
  static constexpr int kWatchSeconds = 290;

 private:
  std::shared_ptr<Client> client_;
  Kind kind_;
  Scope scope_;
  ListOptions selectors_;
  std::string resource_version_;
  bool need_list_;
  bool listed_once_ = false;
  bool stopped_ = false;
  bool as_text_ = false;
  std::unique_ptr<BodyStream> stream_;
};

}  // namespace kube
