#pragma once
// The readers of JSON text besides the strict one of util/json.hpp, and the
// bound both keep: no document nests arrays and objects deeper than
// kMaxJsonDepth, whoever sent it (a page, an engine, a file), since copying,
// writing and freeing a value recurse into it.
#include "util/json.hpp"

#include <cstddef>
#include <string_view>

namespace util {

inline constexpr std::size_t kMaxJsonDepth = 256;
// Every reader refuses a key given twice in one object: an object's keys are
// searched one by one while it has fewer than this, and kept in a set from
// then on, so a large object is read in linear time.
inline constexpr std::size_t kIndexedKeysFrom = 16;

// As parse_json, but a key given twice keeps its last value instead of
// failing (the engine's replies, a call's envelope read for whom to answer).
// Throws JsonError with the parser's message.
Json parse_json_keeping_last(std::string_view text);

}  // namespace util
