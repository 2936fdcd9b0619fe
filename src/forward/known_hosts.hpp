#pragma once
// The host keys the application has met, in OpenSSH's known_hosts format, so
// `ssh-keygen -F` and `ssh` read the same file. A host's first key is
// recorded (trust on first use); a later session must present the same key
// or it is refused before any secret is sent. The same host on two ports has
// two entries ("[host]:port"; a plain "host" for port 22).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace forward {

struct HostKey {
  std::string type;    // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", …
  std::string base64;  // the public key blob, base64 as in a .pub file
  bool operator==(const HostKey&) const = default;
};

// "host" for port 22, "[host]:port" otherwise.
std::string known_hosts_name(std::string_view host, std::uint16_t port);

// The key recorded for the host and port, if any; a file that does not exist
// holds none. Hashed and marker (@cert-authority, @revoked) lines are skipped.
std::optional<HostKey> recorded_host_key(const std::filesystem::path& file, std::string_view host,
                                         std::uint16_t port);

struct KnownHostsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Appends the host's entry: the whole file is written anew beside the old one
// (mode 0600, its folder made 0700 when missing) and renamed over it, so a
// reader never sees half a line. Throws KnownHostsError.
void record_host_key(const std::filesystem::path& file, std::string_view host, std::uint16_t port,
                     const HostKey& key);

enum class HostKeyVerdict {
  known,     // the recorded key
  recorded,  // first meeting: the key is recorded now
  changed,   // another key is recorded: refuse
};

// The check of one session's host key, under one process-wide lock so two
// sessions meeting a new host at once record it once.
struct HostKeyCheck {
  HostKeyVerdict verdict = HostKeyVerdict::known;
  std::optional<HostKey> recorded;  // the key on file when it differs
};
HostKeyCheck check_host_key(const std::filesystem::path& file, std::string_view host, std::uint16_t port,
                            const HostKey& offered);

}  // namespace forward
