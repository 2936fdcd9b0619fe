#pragma once
// What a forward reports on its status channel: the stage it reached or the
// failure that ended its set-up. The display texts are what the page shows.
#include <string>
#include <string_view>
#include <variant>

namespace forward {

enum class ForwardStatus { init, connecting, connected, authenticating, authenticated, forwarding, closed, unknown };
std::string_view status_name(ForwardStatus status);

enum class ForwardErrorKind {
  AuthenticationFailed,
  ConnectionFailed,
  ConnectionRefused,
  ChannelOpenFailed,
  ConnectionTimeout,
  LockError,
  IOError,
  LocalPortNotAvailable,
  SSHError,
  AnyhowError,
};

struct ForwardError {
  ForwardErrorKind kind = ForwardErrorKind::AnyhowError;
  // The payload of the kinds that carry one (a port, a library or I/O error text).
  std::string detail;

  // "Authentication failed", "Local port not available: 30123", …
  std::string message() const;
  // The kind's name, also its debug rendering's head.
  std::string_view name() const;
  // "LocalPortNotAvailable(\"30123\")" for log lines.
  std::string debug() const;
};

using StatusMessage = std::variant<ForwardStatus, ForwardError>;

}  // namespace forward
