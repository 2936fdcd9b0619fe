#pragma once
// The cancellation registry: a long task files the sender of a one-shot
// cancel signal under an id, and the matching stop command takes it out and
// fires it. The task notices the signal at its next wait and ends by itself.
//
// register_channel returns the registration it made. A task that cleans up
// after itself closes with that registration, so that when its id was taken
// over by a newer task meanwhile, the newer task's entry stays in place:
//
//   auto [tx, rx] = util::make_oneshot();
//   auto mine = co_await register_channel(state, ChannelKind::PullImage, task_id, std::move(tx));
//   ...                                                   // work until done or rx fires
//   co_await close_channel(state, ChannelKind::PullImage, task_id, mine);
#include "dispatch/result.hpp"
#include "state/app_state.hpp"
#include "state/channel_kind.hpp"
#include "util/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string>

namespace state {

// The id of the one engine event monitor.
inline constexpr std::string_view kEventsMonitorId = "__events_monitor__";

// Identifies one registration; never reused within a run.
struct ChannelRegistration {
  std::uint64_t value = 0;
  bool operator==(const ChannelRegistration&) const = default;
};

// The map of `kind` in the state.
util::Mutex<CancelMap>& channel_map(const AppState& state, ChannelKind kind);

// Files `sender` under `id`. A sender already filed under that id is taken
// out and fired once the new one is stored: the earlier task stops, the new
// one keeps the id.
boost::asio::awaitable<ChannelRegistration> register_channel(const AppState& state, ChannelKind kind, std::string id,
                                                             util::OneshotSender sender);

// Takes the entry of `id` out and fires it; an id that is not registered is
// no error. For stop commands.
boost::asio::awaitable<dispatch::Result<void>> close_channel(const AppState& state, ChannelKind kind,
                                                             std::string_view id);

// As above, but only while the entry of `id` is still `registration`; a
// newer registration under the same id is left alone. For a task that
// removes its own entry when it ends.
boost::asio::awaitable<dispatch::Result<void>> close_channel(const AppState& state, ChannelKind kind,
                                                             std::string_view id, ChannelRegistration registration);

// A pod terminal session ends: its entries in every map of the pod
// terminals go (PodTerminals::forget), then its K8sTerminal signal is closed.
boost::asio::awaitable<void> cleanup_k8s_terminal(const AppState& state, std::string_view session_id);

}  // namespace state
