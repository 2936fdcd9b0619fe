#pragma once
// The engine daemon inside the application's WSL distribution: where it
// listens, the stop signal of its watchdog and its state, under one lock.
#include "state/locked.hpp"
#include "util/oneshot.hpp"

#include <cstdint>
#include <optional>

namespace state {

enum class DaemonState : std::uint8_t { Idle, Starting, Running, Degraded, Stopping };

struct WslDaemonStatus {
  // The daemon's TCP port, once it listens.
  std::optional<std::uint16_t> port;
  // Set while the watchdog runs.
  std::optional<util::OneshotSender> watchdog_stop;
  DaemonState state = DaemonState::Idle;
};
class WslDaemon : public util::Mutex<WslDaemonStatus> {};

}  // namespace state
