#pragma once
// Where an engine listens, read from the forms users and the connection
// records write: "unix:///path" or a plain "/path" (local socket),
// "tcp://host:port" and "http://host:port" (plain TCP), "https://host:port"
// (TLS). A missing port is the engine's usual one: 2375, or 2376 with TLS.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

enum class Transport { unix_socket, tcp, tls };

struct Endpoint {
  Transport transport = Transport::unix_socket;
  std::string path;        // unix_socket
  std::string host;        // tcp, tls: a name or an address (IPv6 without brackets)
  std::uint16_t port = 0;  // tcp, tls
  std::string text;        // as given; used in messages
};

// Throws EngineError (kind endpoint) for any other form.
Endpoint parse_endpoint(std::string_view text);

// Files of a TLS endpoint; an empty path is not given. Without `ca` the
// system's trusted authorities verify the engine; `cert` and `key` go together.
struct TlsFiles {
  std::filesystem::path ca;
  std::filesystem::path cert;
  std::filesystem::path key;
};

}  // namespace engine
