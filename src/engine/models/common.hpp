#pragma once
// What every engine model shares: the codec, the short names of the optional
// member types, and how a reply is read into a model. Members of the models
// carry the API's own field names, which are also their JSON keys. Reading
// keeps only the fields a model defines; writing leaves absent fields out
// (SKIP_ABSENT) unless a model's header says otherwise.
#include "engine/error.hpp"
#include "engine/json.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

template <class T>
using Opt = std::optional<T>;
using Text = std::optional<std::string>;
using Texts = std::optional<std::vector<std::string>>;
using TextMap = std::optional<std::map<std::string, std::string>>;
using Int = std::optional<std::int64_t>;
using UInt = std::optional<std::uint64_t>;
using Flag = std::optional<bool>;

// A reply read into a model; a reply that does not fit is a protocol error of
// the engine client (EngineError kind protocol).
template <class T>
T read_model(const Json& reply) {
  try {
    return json_codec::from_json<T>(reply);
  } catch (const util::JsonError& e) {
    throw EngineError::protocol(e.what());
  }
}

// The value of the API's sets written as maps to empty objects
// (ExposedPorts, Volumes): any object is read, {} is written.
struct EmptyObject {
  bool operator==(const EmptyObject&) const = default;
};

}  // namespace engine

namespace json_codec {
template <>
struct Codec<engine::EmptyObject> {
  static engine::EmptyObject read(const Json& v) {
    if (!v.is_object() && !v.is_null()) throw json_diag::invalid_type(v, json_diag::record("EmptyObject"));
    return {};
  }
  static Json write(const engine::EmptyObject&) { return Json::object(); }
  static Shape describe(TypeCatalog&) { return Shape::of(Shape::Kind::object); }
};
}  // namespace json_codec
