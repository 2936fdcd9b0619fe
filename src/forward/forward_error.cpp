/*
 * Turns a forward's stages and failures into text. A ForwardStatus becomes its lower-case name; a
 * ForwardError gives a display sentence, its kind's name or a log form. The three ForwardError
 * methods read nothing but kind and detail, and debug builds on name. Nothing here keeps state, so
 * the calls can come in any order.
 */
#include "forward/forward_error.hpp"

#include <fmt/format.h>

namespace forward {

// The switch has no default, so a compiler that checks enum switches can point at a missing stage.
// A value outside the enum also ends as "unknown".
std::string_view status_name(ForwardStatus status) {
  switch (status) {
    case ForwardStatus::init: return "init";
    case ForwardStatus::connecting: return "connecting";
    case ForwardStatus::connected: return "connected";
    case ForwardStatus::authenticating: return "authenticating";
    case ForwardStatus::authenticated: return "authenticated";
    case ForwardStatus::forwarding: return "forwarding";
    case ForwardStatus::closed: return "closed";
    case ForwardStatus::unknown: break;
  }
  return "unknown";
}

std::string_view ForwardError::name() const {
  switch (kind) {
    case ForwardErrorKind::AuthenticationFailed: return "AuthenticationFailed";
    case ForwardErrorKind::ConnectionFailed: return "ConnectionFailed";
    case ForwardErrorKind::ConnectionRefused: return "ConnectionRefused";
    case ForwardErrorKind::ChannelOpenFailed: return "ChannelOpenFailed";
    case ForwardErrorKind::ConnectionTimeout: return "ConnectionTimeout";
    case ForwardErrorKind::LockError: return "LockError";
    case ForwardErrorKind::IOError: return "IOError";
    case ForwardErrorKind::LocalPortNotAvailable: return "LocalPortNotAvailable";
    case ForwardErrorKind::SSHError: return "SSHError";
    case ForwardErrorKind::AnyhowError: break;
  }
  return "AnyhowError";
}

// The first five kinds return fixed text even when detail is filled. AnyhowError is its detail
// alone, so an empty detail gives an empty message.
std::string ForwardError::message() const {
  switch (kind) {
    case ForwardErrorKind::AuthenticationFailed: return "Authentication failed";
    case ForwardErrorKind::ConnectionFailed: return "Connection failed";
    case ForwardErrorKind::ConnectionRefused: return "Connection refused";
    case ForwardErrorKind::ChannelOpenFailed: return "Failed to open channel";
    case ForwardErrorKind::ConnectionTimeout: return "Connection timed out";
    case ForwardErrorKind::LockError: return fmt::format("Failed to acquire lock: {}", detail);
    case ForwardErrorKind::IOError: return fmt::format("IO error: {}", detail);
    case ForwardErrorKind::LocalPortNotAvailable: return fmt::format("Local port not available: {}", detail);
    case ForwardErrorKind::SSHError: return fmt::format("SSH error: {}", detail);
    case ForwardErrorKind::AnyhowError: break;
  }
  return detail;
}

// The :? format quotes and escapes detail, so SSHError with the detail a"b gives SSHError("a\"b"),
// and a line break in it cannot split the log line.
std::string ForwardError::debug() const {
  switch (kind) {
    case ForwardErrorKind::LockError:
    case ForwardErrorKind::IOError:
    case ForwardErrorKind::LocalPortNotAvailable:
    case ForwardErrorKind::SSHError:
    case ForwardErrorKind::AnyhowError: return fmt::format("{}({:?})", name(), detail);
    default: return std::string(name());
  }
}

}  // namespace forward
