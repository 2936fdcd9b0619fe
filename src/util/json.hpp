#pragma once
// The JSON layer every module shares. Values keep the order of their members
// (ordered_json); reading text is strict about keys given twice, and writing
// never fails on text that is not valid UTF-8 (such bytes come out as U+FFFD).
#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace util {

using Json = nlohmann::ordered_json;

// The error of the JSON reader and writer; what() is the diagnostic text
// ("duplicate field `name`", "missing field `port`", ...).
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses one JSON document. A key given twice in any object, at any depth,
// fails with "duplicate field `key`"; syntax errors, invalid UTF-8 and
// trailing characters fail with the parser's message.
Json parse_json(std::string_view text);

// As parse_json for a document whose top level is an object with an array
// "items" (a list of a cluster's objects): each element of that array goes to
// `on_item` as soon as it has been read, and is not kept, so a long list never
// sits in memory as one tree. Returns the document without "items" (the
// member stays, as an empty array). An exception of `on_item` ends the read
// and reaches the caller. A top level that is no object is read whole.
Json parse_json_items(std::string_view text, const std::function<void(Json&&)>& on_item);

enum class JsonLayout {
  compact,  // no white space
  pretty,   // two-space indent, ": " between key and value
};

std::string dump_json(const Json& value, JsonLayout layout = JsonLayout::compact);
// As dump_json, with the members of every object in byte order of their keys.
std::string dump_json_sorted(const Json& value, JsonLayout layout = JsonLayout::compact);

}  // namespace util
