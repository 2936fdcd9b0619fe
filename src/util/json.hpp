#pragma once
// The JSON layer every module shares. Values keep the order of their members
// (ordered_json); reading text is strict about keys given twice, and writing
// never fails on text that is not valid UTF-8 (such bytes come out as U+FFFD).
#include <nlohmann/json.hpp>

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

// The text is not JSON (as opposed to JSON that does not fit the value asked for).
class JsonSyntaxError : public JsonError {
 public:
  using JsonError::JsonError;
};

// Parses one JSON document. A key given twice in any object, at any depth,
// fails with "duplicate field `key`"; syntax errors, invalid UTF-8 and
// trailing characters fail with the parser's message.
Json parse_json(std::string_view text);

enum class JsonLayout {
  compact,  // no white space
  pretty,   // two-space indent, ": " between key and value
};

std::string dump_json(const Json& value, JsonLayout layout = JsonLayout::compact);

// The text of member `key` of an object; empty when `value` is no object, has
// no such member or holds something else there (records read loosely: a
// server's Status, a discovery list).
std::string string_member(const Json& value, const char* key);
// As dump_json, with the members of every object in byte order of their keys.
std::string dump_json_sorted(const Json& value, JsonLayout layout = JsonLayout::compact);

}  // namespace util
