/*
 * Converts connection records between JSON and the public types by way of private wire types that
 * mirror the JSON shapes. Reading decodes the wire variant, then switches on its index to build
 * the public value and apply defaults; writing goes the other way. The index is the link between
 * the two sides, so the alternatives of a wire type and its public type must stay in the same
 * order.
 */
#include "state/connection_records.hpp"

#include "util/trim.hpp"

#include <tuple>

namespace state {

// The JSON shapes, described once for the codec; the public types add names
// to the positional elements and the reading rules on top.
namespace wire {

// "local" accepts data null as well as an object.
struct ForwardType
    : std::variant<std::optional<LocalForwardData>, RemoteClientConfig, TcpForwardData, Wsl2ForwardData> {
  using variant::variant;
};
// The tags pair with the alternatives by position; reordering one list without the other would
// file data under the wrong type.
TW_JSON_UNION(ForwardType, json_codec::adjacent("type", "data"), "local", "remote", "tcp", "wsl2")

struct DockerClient : std::variant<std::tuple<std::string, std::optional<std::string>>,
                                   std::tuple<std::string, std::string>, std::tuple<std::string, std::string>,
                                   std::tuple<std::string, std::uint16_t>> {
  using variant::variant;
};
TW_JSON_UNION(DockerClient, json_codec::external(), "Local", "Remote", "Tcp", "Wsl2")

}  // namespace wire

RemoteClientConfig normalize_remote_client_config(RemoteClientConfig config) {
  std::string trimmed = config.socket_path ? std::string(util::trim_whitespace(*config.socket_path)) : std::string();
  // A path of blanks counts as missing, and an explicit flag sent with it is cleared, since no
  // path is left to insist on. For a real path the flag stays as sent.
  if (trimmed.empty()) {
    config.socket_path = std::string(kDefaultRemoteSocket);
    config.socket_path_explicit = false;
  } else {
    config.socket_path = std::move(trimmed);
  }
  return config;
}

const std::string& DockerClient::host_id() const {
  // The spelled-out return type makes the lambda yield a reference into this client, not a copy;
  // it is valid only while the client keeps that alternative.
  return std::visit([](const auto& c) -> const std::string& { return c.host_id; },
                    static_cast<const variant&>(*this));
}

DockerClient default_docker_client() { return LocalClient{"LOCALHOST", std::nullopt}; }

}  // namespace state

namespace json_codec {

state::ForwardType Codec<state::ForwardType>::read(const Json& v) {
  auto w = from_json<state::wire::ForwardType>(v);
  switch (w.index()) {
    // Null data arrives as an empty optional and becomes a request without a socket path and with
    // the default runtime preference.
    case 0: return std::get<0>(w).value_or(state::LocalForwardData{});
    case 1: return state::normalize_remote_client_config(std::move(std::get<1>(w)));
    case 2: return std::move(std::get<2>(w));
    default: return std::move(std::get<3>(w));
  }
}

Json Codec<state::ForwardType>::write(const state::ForwardType& v) {
  state::wire::ForwardType w = [&]() -> state::wire::ForwardType {
    switch (v.index()) {
      // The optional is always filled here, so a request read from null is written back with its
      // data.
      case 0: return state::wire::ForwardType(std::in_place_index<0>, std::get<0>(v));
      case 1: return state::wire::ForwardType(std::in_place_index<1>, std::get<1>(v));
      case 2: return state::wire::ForwardType(std::in_place_index<2>, std::get<2>(v));
      default: return state::wire::ForwardType(std::in_place_index<3>, std::get<3>(v));
    }
  }();
  return to_json(w);
}

Shape Codec<state::ForwardType>::describe(TypeCatalog& catalog) { return catalog.shape_of<state::wire::ForwardType>(); }

state::DockerClient Codec<state::DockerClient>::read(const Json& v) {
  auto w = from_json<state::wire::DockerClient>(v);
  switch (w.index()) {
    case 0: {
      // The bindings refer into w, so the moves below take the strings out of the decoded tuple.
      auto& [host, path] = std::get<0>(w);
      return state::LocalClient{std::move(host), std::move(path)};
    }
    case 1: {
      auto& [host, endpoint] = std::get<1>(w);
      return state::RemoteClient{std::move(host), std::move(endpoint)};
    }
    case 2: {
      auto& [host, url] = std::get<2>(w);
      return state::TcpClient{std::move(host), std::move(url)};
    }
    default: {
      auto& [host, port] = std::get<3>(w);
      return state::Wsl2Client{std::move(host), port};
    }
  }
}

Json Codec<state::DockerClient>::write(const state::DockerClient& v) {
  using W = state::wire::DockerClient;
  // Remote and Tcp share one tuple type, so the alternative is picked by index; the type alone
  // would be ambiguous. A TcpClient goes to index 2 and is therefore written under "Tcp".
  W w = std::visit(
      [](const auto& c) -> W {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, state::LocalClient>)
          return W(std::in_place_index<0>, std::make_tuple(c.host_id, c.socket_path));
        else if constexpr (std::is_same_v<C, state::RemoteClient>)
          return W(std::in_place_index<1>, std::make_tuple(c.host_id, c.endpoint));
        else if constexpr (std::is_same_v<C, state::TcpClient>)
          return W(std::in_place_index<2>, std::make_tuple(c.host_id, c.url));
        else
          return W(std::in_place_index<3>, std::make_tuple(c.host_id, c.port));
      },
      static_cast<const state::DockerClient::variant&>(v));
  return to_json(w);
}

// Uses the wire type, so the described shape and the one read and write handle come from one
// declaration.
Shape Codec<state::DockerClient>::describe(TypeCatalog& catalog) { return catalog.shape_of<state::wire::DockerClient>(); }

}  // namespace json_codec
