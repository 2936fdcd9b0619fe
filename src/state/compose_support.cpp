/*
 * Turns a runtime context into the error a compose verb reports, and a connection into a
 * DOCKER_HOST value. Both results depend on the argument alone: no registry lookup, no lock and no
 * engine call.
 */
#include "state/compose_support.hpp"

#include "state/client_registry.hpp"

#include <string_view>

namespace state {

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement is not scanned again; from must
  // not be empty.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string as_tcp(const std::string& address) {
  return replace_all(replace_all(address, "http://", "tcp://"), "https://", "tcp://");
}

}  // namespace

std::optional<dispatch::AppError> compose_unsupported_error(const RuntimeContext& context) {
  // The flag decides alone: a reason left in a supported context is ignored.
  if (context.compose_supported) return std::nullopt;
  if (!context.compose_disabled_reason)
    return dispatch::AppError::command("Compose CLI is not supported for the current runtime");
  if (*context.compose_disabled_reason == "podman_runtime")
    return dispatch::AppError::command("Compose CLI is not supported for Podman runtime");
  return dispatch::AppError::command("Compose CLI is not supported: " + *context.compose_disabled_reason);
}

std::string docker_host_for(const DockerClient& client) {
  struct Visit {
    std::string operator()(const LocalClient& c) const {
      return "unix://" + c.socket_path.value_or(std::string(kLocalDefaultEndpoint));
    }
    std::string operator()(const TcpClient& c) const { return as_tcp(c.url); }
    std::string operator()(const RemoteClient& c) const { return as_tcp(c.endpoint); }
    std::string operator()(const Wsl2Client& c) const { return "tcp://127.0.0.1:" + std::to_string(c.port); }
  };
  return std::visit(Visit{}, static_cast<const DockerClient::variant&>(client));
}

}  // namespace state
