/*
 * Builds the host record and the key a host is known by, from plain values and without touching
 * the network.
 */
#include "forward/ssh_host.hpp"

#include "util/trim.hpp"

#include <fmt/format.h>

namespace forward {

std::string forward_client_key(const SshHost& host) {
  return fmt::format("{}@{}:{}", host.username, host.address, host.port);
}

SshHost build_remote_config(std::string address, std::uint16_t port, std::string username, SshLogin login,
                            const std::string* socket_path) {
  SshHost host;
  host.address = std::move(address);
  host.port = port;
  host.username = std::move(username);
  host.login = std::move(login);
  // Null, empty and blank all take the default branch; the default path passed in by the caller
  // still counts as explicit.
  std::string trimmed = socket_path ? std::string(util::trim_whitespace(*socket_path)) : std::string();
  if (trimmed.empty()) {
    host.socket_path = kDockerSocket;
    host.socket_path_explicit = false;
  } else {
    host.socket_path = std::move(trimmed);
    host.socket_path_explicit = true;
  }
  return host;
}

}  // namespace forward
