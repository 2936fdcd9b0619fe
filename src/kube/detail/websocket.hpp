#pragma once
// The WebSocket opening handshake on a connected cluster connection, which
// becomes a ChannelSocket when the server switches protocols.
#include "kube/channel_socket.hpp"
#include "kube/detail/connection.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kube::detail {

struct Upgrade {
  std::unique_ptr<ChannelSocket> socket;  // the server switched protocols
  // Else its answer: status, reason phrase and body (a Status record, mostly).
  int status = 0;
  std::string reason;
  std::string body;
};

// `connection` has been connected; `target` is the request target below the
// server's base path as sent, `headers` go out as given (credentials among
// them). Throws KubeError::service when the handshake cannot be completed and
// when the server picks none of `protocols`.
boost::asio::awaitable<Upgrade> upgrade(std::shared_ptr<Connection> connection, const ClientSettings& settings,
                                        std::string target, std::vector<std::pair<std::string, std::string>> headers,
                                        std::vector<std::string> protocols);

}  // namespace kube::detail
