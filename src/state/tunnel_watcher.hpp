#pragma once
// One public tunnel's client process, watched: its two output streams read
// line by line, the public address taken from them, the tunnel's progress
// told to the page, its registry entry kept in step, and the process ended
// when a stop is asked for or its start takes too long.
#include "dispatch/args.hpp"
#include "dispatch/channel.hpp"
#include "platform/child_process.hpp"
#include "state/app_state.hpp"
#include "util/json_codec.hpp"
#include "util/oneshot.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace state {

// The progress messages of a tunnel, tagged by "type".
struct TunnelStarting {
  std::string host_ip;
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
};
TW_JSON_RECORD(TunnelStarting, (host_ip), (host_port), (container_port))
struct TunnelActive {
  std::string host_ip;
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
  std::string url;
};
TW_JSON_RECORD(TunnelActive, (host_ip), (host_port), (container_port), (url))
struct TunnelFailed {
  std::string host_ip;
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
  std::string message;
};
TW_JSON_RECORD(TunnelFailed, (host_ip), (host_port), (container_port), (message))
struct TunnelClosed {
  std::string host_ip;
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
};
TW_JSON_RECORD(TunnelClosed, (host_ip), (host_port), (container_port))
struct TunnelEvent : std::variant<TunnelStarting, TunnelActive, TunnelFailed, TunnelClosed> {
  using variant::variant;
};
TW_JSON_UNION(TunnelEvent, json_codec::internal("type"), "starting", "active", "error", "closed")

// Bytes kept of one output line; the rest of a longer line is dropped.
inline constexpr std::size_t kTunnelLineLimit = 64 * 1024;
// Output lines kept for the failure messages.
inline constexpr std::size_t kTunnelOutputLines = 10;
inline constexpr std::chrono::milliseconds kTunnelStartupLimit{30'000};

// The first "https://NAME.DOMAIN" in the line, NAME made of lower-case ASCII
// letters, digits and hyphens. The service's own API host ("api.DOMAIN",
// named in its failure lines) is never a tunnel's address.
std::optional<std::string> find_quick_tunnel_url(std::string_view line, std::string_view domain);

struct TunnelWatch {
  std::shared_ptr<platform::Child> child;
  std::string key;      // the tunnel's registry key
  std::string host_ip;  // as the page gave it
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
  util::OneshotReceiver stop;
  dispatch::ChannelPtr channel;
  AppState state;
  std::string domain;  // of the public addresses
  std::chrono::milliseconds startup_limit = kTunnelStartupLimit;
};

// Starts the readers of the child's output and the watcher, detached on the
// child's executor. The watcher sends "active" once the address is known,
// exactly one final "closed" or "error", then removes its own entry and saves.
void start_tunnel_watch(TunnelWatch watch);

}  // namespace state
