#pragma once
// A list's items read straight from its text into records, one by one
// (util::read_list_items with json_codec's text reading):
//
//   auto rest = json_codec::read_text_items<Pod>(body, [&](Pod&& pod) { pods.push_back(std::move(pod)); });
//
// It gives what the strict tree reader and from_json give the same text, item
// by item and in the order of the text: each item is read from its text
// straight into T, and one that cannot be read so is read again from there
// through its tree (the mark of the cursor), so its failure is the one
// from_json<T> gives; text that is no JSON fails with parse_json's message,
// as a util::JsonSyntaxError. Whatever comes first in the text is what fails.
#include "util/json_codec.hpp"
#include "util/json_list_text.hpp"

#include <functional>
#include <string_view>

namespace json_codec {

// Returns the document without the items (see util::read_list_items); an
// exception of `on_item` ends the read and reaches the caller as it is.
template <class T>
util::Json read_text_items(std::string_view text, const std::function<void(T&&)>& on_item) {
  std::size_t handed = 0;
  try {
    util::JsonCursor in(text, util::JsonKeys::strict);
    return util::read_list_items(in, [&](util::JsonCursor& cursor) {
      const auto start = cursor.mark();
      T item{};
      // The item read again from its start through its tree, whose reading says why it does not fit.
      auto through_tree = [&] {
        cursor.rewind(start);
        item = from_json<T>(cursor.tree());
      };
      try {
        text::read(cursor, item);
      } catch (const util::JsonCursor::Miss&) {
        through_tree();
      } catch (const util::JsonError&) {
        through_tree();  // a codec of its own refused its part
      } catch (const nlohmann::json::exception&) {
        through_tree();  // the same, from a codec that asked its tree for a value of another kind
      }
      ++handed;
      on_item(std::move(item));
    });
  } catch (const util::JsonCursor::Miss&) {
  }
  // The cursor gives up exactly where the strict reader fails, so this read
  // fails with the message for that place.
  util::Json tree;
  try {
    tree = util::parse_json(text);
  } catch (const util::JsonError& e) {
    throw util::JsonSyntaxError(e.what());
  }
  // Should the two readers ever differ, the tree finishes what the cursor began.
  if (tree.is_object())
    if (auto items = tree.find("items"); items != tree.end() && items->is_array()) {
      for (std::size_t i = handed; i < items->size(); ++i) on_item(from_json<T>((*items)[i]));
      *items = util::Json::array();
    }
  return tree;
}

}  // namespace json_codec
