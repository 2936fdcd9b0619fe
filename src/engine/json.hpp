#pragma once
// The one place where the engine client reads JSON: replies, stream items and
// the engine's error bodies all pass through parse_json.
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace engine {

using Json = nlohmann::ordered_json;

// Throws EngineError (kind protocol) naming what could not be read.
Json parse_json(std::string_view text);
// Nothing when the text is not JSON.
std::optional<Json> try_parse_json(std::string_view text);

}  // namespace engine
