#pragma once
// An SSH host as the forwarding library sees it: where to log in, how, and
// which engine socket to reach there. The secret is plain text here (the
// caller decoded it) and lives only as long as the discovery or the forward
// that uses it; nothing in this library logs or stores it.
#include <cstdint>
#include <string>

namespace forward {

enum class RuntimePreference { automatic, docker, podman };

struct SshLogin {
  enum class Method { password, public_key };
  Method method = Method::password;
  // The password, or the whole text of an unencrypted private key.
  std::string secret;
};

struct SshHost {
  std::string username;
  std::string address;
  std::uint16_t port = 22;
  SshLogin login{};
  std::string socket_path = "/var/run/docker.sock";
  // True: only socket_path is tried on the host; false: the preference's
  // usual places are searched.
  bool socket_path_explicit = false;
  RuntimePreference runtime_preference = RuntimePreference::automatic;
};

inline constexpr const char* kDockerSocket = "/var/run/docker.sock";
inline constexpr const char* kPodmanSystemSocket = "/run/podman/podman.sock";

// "user@address:port": the key of the host's forward and of its engine client.
std::string forward_client_key(const SshHost& host);

// The host record of a forward: the socket path trimmed; a missing or blank
// one becomes "/var/run/docker.sock" with socket_path_explicit false,
// anything else is explicit. The preference is auto.
SshHost build_remote_config(std::string address, std::uint16_t port, std::string username, SshLogin login,
                            const std::string* socket_path);

}  // namespace forward
