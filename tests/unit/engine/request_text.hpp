// How the request-builder tests write a built request: its method and its
// target as the engine sees them on the wire.
#pragma once

#include "engine/request.hpp"
#include "engine/target.hpp"

#include <string>

namespace engine_test {

inline std::string target_of(const engine::Request& r) { return engine::target(r.path, r.query); }

inline std::string method_of(const engine::Request& r) {
  switch (r.method) {
    case engine::Method::get: return "GET";
    case engine::Method::post: return "POST";
    case engine::Method::delete_: return "DELETE";
    default: return "OTHER";
  }
}

}  // namespace engine_test
