#pragma once
// A list of a cluster's objects read from its text without building it as a
// tree: a document whose top level is an object with an array "items", each
// element read on its own as soon as the cursor reaches it, so a long list
// never sits in memory whole. And one value copied from the text to text,
// written exactly as util::dump_json writes its tree, for objects that go on
// to the page as they came.
#include "util/json_cursor.hpp"

#include <functional>
#include <string>

namespace util {

// Reads the whole document from `in` (strict keys; white space only after it): each element
// of the top-level member "items", when that is an array, is read from the
// cursor by `read_item`, which must read exactly one value. Returns the
// document without those elements (the member stays, as an empty array); a
// top level that is no object is returned whole. Throws JsonCursor::Miss
// where the cursor does; an exception of `read_item` ends the read.
Json read_list_items(JsonCursor& in, const std::function<void(JsonCursor&)>& read_item);

// Reads the next value and appends it to `out` as dump_json (compact) writes
// the same value read as a tree. The cursor's keys must be strict: with the
// last of a key given twice winning, the tree would hold fewer members.
void copy_json_value(JsonCursor& in, std::string& out);

}  // namespace util
