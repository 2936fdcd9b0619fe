#pragma once
// The one place where the engine client reads JSON: replies, stream items and
// the engine's error bodies all pass through parse_json.
#include "util/json.hpp"

#include <optional>
#include <string_view>

namespace engine {

// The project's one JSON value type (util/json.hpp).
using util::Json;

// Throws EngineError (kind protocol) naming what could not be read.
Json parse_json(std::string_view text);
// Nothing when the text is not JSON.
std::optional<Json> try_parse_json(std::string_view text);

}  // namespace engine
