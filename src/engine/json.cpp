#include "engine/json.hpp"

#include "engine/error.hpp"

namespace engine {

Json parse_json(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    throw EngineError::protocol(std::string("the body is not JSON (") + e.what() + ")");
  }
}

std::optional<Json> try_parse_json(std::string_view text) {
  auto j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace engine
