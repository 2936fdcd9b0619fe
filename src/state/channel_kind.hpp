#pragma once
// The maps of the cancellation registry (state/close_channel.hpp): one per
// kind of long task, each under its own lock, indexed by ChannelKind.
#include "state/locked.hpp"
#include "util/oneshot.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace state {

enum class ChannelKind : std::uint8_t {
  Terminal,
  Stats,
  Logs,
  Events,
  PullImage,
  Backup,
  Upgrade,
  K8sTerminal,
  K8sLogs,
  K8sEvents,
  PortForward,
  K8sWatch,  // the live list feeds of the Kubernetes pages
};
inline constexpr std::size_t channel_kind_count = 12;

// One entry of a cancellation map: the sender of the task's cancel signal and
// the registration it belongs to.
struct ChannelEntry {
  std::uint64_t registration = 0;
  util::OneshotSender sender;
};
// Task or session id → its cancel signal.
using CancelMap = TextMap<ChannelEntry>;
// The map of kind k is element static_cast<std::size_t>(k).
using CancelMaps = std::array<util::Mutex<CancelMap>, channel_kind_count>;

}  // namespace state
