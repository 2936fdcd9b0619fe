/*
 * Wraps one shared reader, which keeps the last value of a repeated key, in two forms: bad text
 * either throws a protocol error or yields nothing.
 */
#include "engine/json.hpp"

#include "engine/error.hpp"
#include "util/json_reader.hpp"

namespace engine {

Json parse_json(std::string_view text) {
  try {
    return util::parse_json_keeping_last(text);
  } catch (const util::JsonError& e) {
    throw EngineError::protocol(std::string("the body is not JSON (") + e.what() + ")");
  }
}

std::optional<Json> try_parse_json(std::string_view text) {
  try {
    return util::parse_json_keeping_last(text);
  } catch (const util::JsonError&) {
    return std::nullopt;
  }
}

}  // namespace engine
