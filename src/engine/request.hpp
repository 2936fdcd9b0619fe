#pragma once
// What a caller sends to the engine and what comes back.
#include "engine/json.hpp"
#include "engine/target.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

enum class Method { get, post, put, delete_, head };

using Headers = std::vector<std::pair<std::string, std::string>>;

// Bytes sent as they are.
struct RawBody {
  std::string bytes;
  std::string content_type = "application/octet-stream";
};

// A file sent in pieces of at most 4 KiB, never held whole in memory
// (archive uploads, image loads, build contexts).
struct FileBody {
  std::filesystem::path path;
  std::string content_type = "application/x-tar";
};

// Nothing, a JSON document (sent compact as application/json), bytes or a file.
using Body = std::variant<std::monostate, Json, RawBody, FileBody>;

struct Request {
  Method method = Method::get;
  // Without the API version prefix; build it with engine::path() so that
  // names and ids stay one segment each.
  std::string path;
  Query query;
  Headers headers;  // extra headers, e.g. X-Registry-Auth
  Body body;
  // This request's own limit; the client's limit when absent. For replies
  // read as streams it covers the exchange up to the reply's header; for
  // bodies moved to or from a file it is the longest pause between pieces.
  std::optional<std::chrono::milliseconds> timeout;
  // false: the path is sent as it is (/_ping, /version).
  bool versioned = true;
};

struct Reply {
  int status = 0;
  Headers headers;
  std::string body;
  // First header of that name, compared without regard to letter case.
  std::optional<std::string_view> header(std::string_view name) const;
};

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// Bytes moved so far, and the total when the engine announced it.
using Progress = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

}  // namespace engine
