#pragma once
// Lists read straight into the typed records of kube/models.hpp: each object
// is read from the reply's text into its record (json_codec::read_text_items),
// so a list of tens of thousands of objects is held once, as records, never
// also as a tree.
#include "kube/error.hpp"
#include "kube/models.hpp"
#include "kube/resource.hpp"
#include "util/json_codec_items.hpp"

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
  const std::function<void(T&&)> on_item = [&out](T&& item) { out.items.push_back(std::move(item)); };
  bool more = true;
  while (more) {
    auto reply = co_await list_page_reply(client, kind, scope, options);
    util::Json rest;
    try {
      rest = json_codec::read_text_items<T>(reply.body, on_item);
    } catch (const util::JsonError& e) {
      throw KubeError::decode(e.what());
    }
    if (!rest.is_object() || !rest.contains("items") || !(rest["items"].is_array() || rest["items"].is_null()))
      throw KubeError::decode("missing field `items`");
    more = follow_list_page(rest, out.resource_version, options);
  }
  co_return out;
}

}  // namespace kube
