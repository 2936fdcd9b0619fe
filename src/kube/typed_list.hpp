#pragma once
// Lists read straight into the typed records of kube/models.hpp: each object
// becomes its record as soon as it has been read, so a list of tens of
// thousands of objects is held once, as records, never also as a tree.
#include "kube/models.hpp"
#include "kube/resource.hpp"

#include <string>
#include <vector>

namespace kube {

template <class T>
struct TypedList {
  std::vector<T> items;
  std::string resource_version;  // of the last page
};

// Every page (as the options ask: no limit is one page), following the
// continue token. Throws KubeError; an object that does not fit T is
// KubeError::decode, and no partial list comes back.
template <class T>
boost::asio::awaitable<TypedList<T>> list_typed(Client& client, Kind kind, Scope scope, ListOptions options = {}) {
  TypedList<T> out;
  std::function<void(util::Json&&)> on_item = [&out](util::Json&& item) {
    out.items.push_back(models::read_object<T>(item));
  };
  bool more = true;
  while (more) {
    auto rest = co_await list_page_items(client, kind, scope, options, on_item);
    std::string next;
    if (auto m = rest.find("metadata"); m != rest.end() && m->is_object()) {
      out.resource_version = m->value("resourceVersion", "");
      next = m->value("continue", "");
    }
    more = !next.empty();
    options.continue_token = next;
    options.resource_version.clear();  // a continued list keeps its first snapshot
  }
  co_return out;
}

}  // namespace kube
