#pragma once
// List-then-watch of one kind in one scope: a first list in pages of 500,
// each page handed on as it is read, then a watch from the list's
// resourceVersion with bookmarks, asked to end before the client's read limit
// and reopened where it stopped. When the server no longer has that
// resourceVersion (410, as a status or an ERROR event) the watcher lists
// afresh and says so, so the caller replaces what it holds once the new list's
// last page has come. A list whose continue token expired halfway starts again
// from its first page.
#include "kube/resource.hpp"
#include "util/oneshot.hpp"

#include <memory>
#include <string>

namespace kube {

struct WatchUpdate {
  enum class Type {
    listed,  // one page of a list: `items`; the whole list is every page from a `first_page` to one without `more`
    event,   // `event_type` ADDED, MODIFIED, DELETED or BOOKMARK with `object`
    ended,   // stop() was called
  };
  Type type = Type::ended;
  bool relisted = false;    // listed: the list replaces one that was handed on whole before
  bool first_page = false;  // listed: the first page of a list (what came of an unfinished list is dropped)
  bool more = false;        // listed: more pages of this list follow
  std::vector<util::Json> items;
  std::string event_type;
  util::Json object;
  std::string resource_version;
  // From a watcher told to deliver_text(), in place of `items` and `object`:
  // the objects as text, each written as dump_json writes its tree.
  std::string items_text;  // the page's items with commas between them (the inside of the list's array)
  std::size_t count = 0;   // how many items `items_text` holds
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
  // built as trees, each written by `as` (as sent, or a view): for a caller
  // that passes them on whole. Before next(); `as` outlives the watcher.
  void deliver_text(const ObjectText& as = objects_as_sent()) { as_ = &as; }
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
  bool listing_ = false;  // a list's first page has been asked for; `list_options_` asks for the next
  ListOptions list_options_;
  bool listed_once_ = false;
  bool stopped_ = false;
  const ObjectText* as_ = nullptr;
  std::unique_ptr<BodyStream> stream_;
};

// Stops `watcher` once `cancel` fires or its sender is dropped; spawned beside
// the task that reads the watcher, whose pending next() then returns `ended`.
boost::asio::awaitable<void> stop_when_told(std::shared_ptr<Watcher> watcher, util::OneshotReceiver cancel);

}  // namespace kube
