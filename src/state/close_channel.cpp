/*
 * Files, replaces and removes cancel senders in one lockable map per ChannelKind. An entry leaves
 * its map under the lock and its sender fires after the lock is released, so whatever the signal
 * wakes can take the same lock. A process-wide counter numbers the registrations, which lets a
 * finishing task tell its own entry from a successor's under the same id.
 */
#include "state/close_channel.hpp"

#include "dispatch/app_error.hpp"

#include <atomic>
#include <optional>

namespace state {

namespace {

// Starts at 1, so a default-constructed registration, value 0, matches no filed entry; relaxed
// order is enough because only uniqueness counts.
std::atomic<std::uint64_t> next_registration{1};

// Takes the entry of `id` out of the map of `kind` when `keep` allows it;
// the lock is released before the caller fires anything.
template <class Keep>
boost::asio::awaitable<std::optional<ChannelEntry>> take_entry(const AppState& state, ChannelKind kind,
                                                               std::string_view id, Keep keep) {
  auto map = co_await channel_map(state, kind).lock();
  auto it = map->find(std::string(id));
  // A true from keep leaves the entry in place, and the caller gets nothing, as for an unknown id.
  if (it == map->end() || keep(it->second)) co_return std::nullopt;
  ChannelEntry entry = std::move(it->second);
  map->erase(it);
  co_return entry;
}

}  // namespace

util::Mutex<CancelMap>& channel_map(const AppState& state, ChannelKind kind) {
  return (*state.cancel_signals)[static_cast<std::size_t>(kind)];
}

boost::asio::awaitable<ChannelRegistration> register_channel(const AppState& state, ChannelKind kind, std::string id,
                                                             util::OneshotSender sender) {
  const ChannelRegistration mine{next_registration.fetch_add(1, std::memory_order_relaxed)};
  std::optional<ChannelEntry> replaced;
  {
    auto map = co_await channel_map(state, kind).lock();
    ChannelEntry entry{mine.value, std::move(sender)};
    // When the id exists, try_emplace leaves entry unmoved, so it can still be stored below.
    auto [it, inserted] = map->try_emplace(std::move(id), std::move(entry));
    if (!inserted) {
      replaced.emplace(std::move(it->second));
      it->second = std::move(entry);
    }
  }
  if (replaced) replaced->sender.fire();
  co_return mine;
}

boost::asio::awaitable<dispatch::Result<void>> close_channel(const AppState& state, ChannelKind kind,
                                                             std::string_view id) {
  auto entry = co_await take_entry(state, kind, id, [](const ChannelEntry&) { return false; });
  if (entry) entry->sender.fire();
  co_return dispatch::Result<void>{};
}

boost::asio::awaitable<dispatch::Result<void>> close_channel(const AppState& state, ChannelKind kind,
                                                             std::string_view id, ChannelRegistration registration) {
  auto entry = co_await take_entry(state, kind, id, [&](const ChannelEntry& e) {
    // If a task holds 7 and its id now carries 8, this is true and entry 8 stays.
    return e.registration != registration.value;
  });
  if (entry) entry->sender.fire();
  co_return dispatch::Result<void>{};
}

boost::asio::awaitable<void> cleanup_k8s_terminal(const AppState& state, std::string_view session_id) {
  // An own copy keeps the id valid across both awaits, whatever forget erases.
  const std::string id(session_id);
  co_await state.pod_terminals->forget(id);
  co_await close_channel(state, ChannelKind::K8sTerminal, id);
}

}  // namespace state
