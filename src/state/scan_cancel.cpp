#include "state/scan_cancel.hpp"

#include <utility>

namespace state {

boost::asio::awaitable<void> set_scan_cancel(const AppState& state, util::OneshotSender sender) {
  auto guard = co_await state.scan_cancel->lock();
  if (*guard) guard->value().fire();  // false when that scan has ended: nothing to do
  *guard = std::move(sender);
}

boost::asio::awaitable<void> cancel_running_scan(const AppState& state) {
  auto guard = co_await state.scan_cancel->lock();
  if (!*guard) co_return;
  auto sender = std::move(guard->value());
  guard->reset();
  sender.fire();
}

}  // namespace state
