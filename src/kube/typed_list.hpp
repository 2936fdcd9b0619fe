#pragma once
// Lists and objects read straight into the typed records of kube/models.hpp:
// each object is read from the reply's text into its record
// (json_codec::read_text_items), so a list of tens of thousands of objects is
// held once, as records (or not at all, when each is converted as it comes),
// never also as a tree.
#include "kube/error.hpp"
#include "kube/models.hpp"
#include "kube/resource.hpp"
#include "util/json_codec_items.hpp"
#include "util/json_list_stream.hpp"

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace kube {

template <class T>
struct TypedList {
  std::vector<T> items;
  std::string resource_version;  // of the last page
};

// Every page (as the options ask: no limit is one page), following the
// continue token, each object handed to `on_item` as soon as it is read, so
// a caller that converts it at once never holds the list as records. Throws
// KubeError; an object that does not fit T is KubeError::decode. Returns the
// resourceVersion of the last page.
template <class T>
boost::asio::awaitable<std::string> list_each(Client& client, Kind kind, Scope scope, ListOptions options,
                                              std::function<void(T&&)> on_item) {
  std::string resource_version;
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
    more = follow_list_page(rest, resource_version, options);
  }
  co_return resource_version;
}

// The same list, each object turned into its row as soon as it is read, so the records are never
// held: what a list command or a detail's list of events or pods answers.
template <class T, class Row>
boost::asio::awaitable<std::vector<Row>> list_rows(Client& client, Kind kind, Scope scope, ListOptions options,
                                                   Row (*to_row)(const T&)) {
  std::vector<Row> rows;
  std::function<void(T&&)> on_item = [&rows, to_row](T&& item) { rows.push_back(to_row(item)); };
  co_await list_each<T>(client, std::move(kind), std::move(scope), std::move(options), std::move(on_item));
  co_return rows;
}

// The same list kept as records. No partial list comes back.
template <class T>
boost::asio::awaitable<TypedList<T>> list_typed(Client& client, Kind kind, Scope scope, ListOptions options = {}) {
  TypedList<T> out;
  std::function<void(T&&)> on_item = [&out](T&& item) { out.items.push_back(std::move(item)); };
  out.resource_version = co_await list_each<T>(client, std::move(kind), std::move(scope), std::move(options), std::move(on_item));
  co_return out;
}

// One list request (no continue token is followed: ask without a limit for
// every object) whose reply is read as it arrives: each object is read into T
// and handed to `on_item` as soon as its text is whole, so neither the reply
// nor the list is ever held whole. Fails as list_each fails: a reply that
// breaks off, is no list, or holds an object that does not fit T is a
// KubeError, after the objects before it were handed on (a caller that
// answers with the list answers nothing then).
template <class T>
boost::asio::awaitable<std::string> list_streamed(Client& client, Kind kind, Scope scope, ListOptions options,
                                                  std::function<void(T&&)> on_item) {
  Request r{.path = collection_path(kind, scope), .query = options.query()};
  auto body = co_await client.stream(std::move(r));
  util::JsonListStream list([&on_item](std::string_view text) {
    T item;
    try {
      item = json_codec::read_text<T>(text, util::JsonKeys::strict);
    } catch (const util::JsonError& e) {
      throw KubeError::decode(e.what());
    }
    on_item(std::move(item));
  });
  std::vector<char> piece(std::size_t{256} << 10);
  util::Json rest;
  try {
    for (;;) {
      auto n = co_await body->read_some(piece.data(), piece.size());
      if (n == 0) break;
      list.feed(std::string_view(piece.data(), n));
    }
    rest = list.finish();
  } catch (const util::JsonError& e) {
    throw KubeError::decode(e.what());
  }
  if (!rest.is_object() || !rest.contains("items") || !(rest["items"].is_array() || rest["items"].is_null()))
    throw KubeError::decode("missing field `items`");
  // Objects of a member the scan could not name (a key written with escapes) are read here.
  if (rest["items"].is_array())
    for (const auto& item : rest["items"]) on_item(models::read_object<T>(item));
  std::string resource_version;
  if (auto m = rest.find("metadata"); m != rest.end() && m->is_object()) resource_version = m->value("resourceVersion", "");
  co_return resource_version;
}

// A list command's answer: its rows' JSON text, written as each row is made, in
// pieces of about kRowsPiece bytes.
inline constexpr std::size_t kRowsPiece = std::size_t{1} << 20;
template <class Row>
using RowsText = json_codec::Written<std::vector<Row>>;

// Every object of one list as its view record (Convert: the kind's conversion),
// in the server's order: one request without a limit, read as it arrives
// (list_streamed), each record written to the answer's text as soon as it is
// made, so neither the reply, the objects nor the records are held whole:
// only the text. No partial list comes back.
template <class Model, auto Convert>
boost::asio::awaitable<RowsText<std::invoke_result_t<decltype(Convert), const Model&>>> list_views(Client& client, Kind kind, Scope scope) {
  RowsText<std::invoke_result_t<decltype(Convert), const Model&>> rows;
  rows.text += '[';
  bool first = true;
  std::function<void(Model&&)> on_item = [&rows, &first](Model&& object) {
    if (!first) rows.text += ',';
    first = false;
    json_codec::write_text(rows.text, Convert(object));
    // A full piece is put aside and the next one starts with room for a piece, so the
    // text never grows by copying (see json_codec::Written).
    if (rows.text.size() >= kRowsPiece) {
      rows.earlier.push_back(std::move(rows.text));
      rows.text = std::string();
      rows.text.reserve(kRowsPiece + kRowsPiece / 4);
    }
  };
  // Named, not braced in the co_await (the GCC 12 coroutine rule in docs/architecture.md).
  const ListOptions whole;
  co_await list_streamed<Model>(client, std::move(kind), std::move(scope), whole, std::move(on_item));
  rows.text += ']';
  co_return rows;
}

// One object read straight from the reply's text into T (strict keys).
template <class T>
boost::asio::awaitable<T> get_typed(Client& client, Kind kind, Scope scope, std::string name) {
  Request r{.path = object_path(kind, scope, name)};
  auto reply = co_await client.request(std::move(r));
  try {
    co_return json_codec::read_text<T>(reply.body, util::JsonKeys::strict);
  } catch (const util::JsonError& e) {
    throw KubeError::decode(e.what());
  }
}

}  // namespace kube
