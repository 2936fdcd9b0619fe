#pragma once
// The records that describe a connection to an engine:
// - the forward argument records the front end sends to connect
//   (`ForwardType` and its data records, `Authentication`, `RuntimePreference`);
// - `DockerClient`, the identity of the connection the core uses: the current
//   connection, the key of every per-connection cache, the `dockerClient` of a
//   saved tunnel.
// Secrets (a password, a private key) live only in `Authentication`; no
// diagnostic form of these records exists, and `DockerClient` never holds one.
#include "state/runtime_context.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace state {

// How to log in to an SSH host: {"password": text} or {"publicKey": private key text}.
struct Authentication : std::variant<std::string, std::string> {
  using variant::variant;
  static Authentication password(std::string text) { return Authentication(std::in_place_index<0>, std::move(text)); }
  static Authentication public_key(std::string key) { return Authentication(std::in_place_index<1>, std::move(key)); }
  bool is_password() const { return index() == 0; }
  bool is_public_key() const { return index() == 1; }
  // The password or the key material.
  const std::string& secret() const { return index() == 0 ? std::get<0>(*this) : std::get<1>(*this); }
};
TW_JSON_UNION(Authentication, json_codec::external(), "password", "publicKey")

struct LocalForwardData {
  std::optional<std::string> socket_path;
  json_codec::Defaulted<RuntimePreference> runtime_preference;
  bool operator==(const LocalForwardData&) const = default;
};
TW_JSON_RECORD(LocalForwardData, (socket_path, "socketPath"), (runtime_preference, "runtimePreference"))

struct TcpForwardData {
  std::string address;
  json_codec::Defaulted<RuntimePreference> runtime_preference;
  bool operator==(const TcpForwardData&) const = default;
};
TW_JSON_RECORD(TcpForwardData, (address), (runtime_preference, "runtimePreference"))

// An SSH host with an engine socket on the far side.
struct RemoteClientConfig {
  std::string username;
  std::string address;
  std::uint16_t port = 0;
  Authentication auth;
  std::optional<std::string> socket_path;
  // True: exactly socket_path is used on the host; false: the host's usual
  // socket locations for the preferred runtime are searched.
  json_codec::Defaulted<bool> socket_path_explicit;
  json_codec::Defaulted<RuntimePreference> runtime_preference;
  bool operator==(const RemoteClientConfig&) const = default;
};
TW_JSON_RECORD(RemoteClientConfig, (username), (address), (port), (auth), (socket_path, "socketPath"),
               (socket_path_explicit, "socketPathExplicit"), (runtime_preference, "runtimePreference"))

struct Wsl2ForwardData {
  std::uint16_t port = 0;
  bool operator==(const Wsl2ForwardData&) const = default;
};
TW_JSON_RECORD(Wsl2ForwardData, (port))

inline constexpr std::string_view kDefaultRemoteSocket = "/var/run/docker.sock";

// Trims socketPath; an empty or missing one becomes "/var/run/docker.sock"
// with socketPathExplicit false. Every read of a forward argument applies it.
RemoteClientConfig normalize_remote_client_config(RemoteClientConfig config);

// The `client` argument of the forwarding commands: {type, data} with type
// "local", "remote", "tcp" or "wsl2". A "local" request may carry data null.
struct ForwardType : std::variant<LocalForwardData, RemoteClientConfig, TcpForwardData, Wsl2ForwardData> {
  using variant::variant;
};

// --- the connection in use ---------------------------------------------------------

struct LocalClient {
  std::string host_id;
  std::optional<std::string> socket_path;  // none: the engine's default address
  bool operator==(const LocalClient&) const = default;
};
struct RemoteClient {
  std::string host_id;   // the SSH target user@address:port
  std::string endpoint;  // the local end of the SSH forward, http://127.0.0.1:PORT
  bool operator==(const RemoteClient&) const = default;
};
struct TcpClient {
  std::string host_id;  // "TCP"
  std::string url;      // normalised by normalize_tcp_url
  bool operator==(const TcpClient&) const = default;
};
struct Wsl2Client {
  std::string host_id;
  std::uint16_t port = 0;  // of the engine daemon inside the WSL distribution
  bool operator==(const Wsl2Client&) const = default;
};

// JSON form: {"Local": [host id, socket path or null]}, {"Remote": [host id,
// engine URL]}, {"Tcp": [host id, engine URL]}, {"Wsl2": [host id, port]}.
struct DockerClient : std::variant<LocalClient, RemoteClient, TcpClient, Wsl2Client> {
  using variant::variant;
  const std::string& host_id() const;
};

// The connection at start: the local engine at its default address.
DockerClient default_docker_client();

}  // namespace state

namespace json_codec {

template <>
struct Codec<state::ForwardType> {
  static state::ForwardType read(const Json& v);
  static Json write(const state::ForwardType& v);
  static Shape describe(TypeCatalog& catalog);
};

template <>
struct Codec<state::DockerClient> {
  static state::DockerClient read(const Json& v);
  static Json write(const state::DockerClient& v);
  static Shape describe(TypeCatalog& catalog);
};

}  // namespace json_codec
