#pragma once
// The cancel signal of the image scan started last: one scan at a time, a new
// one ends the one before it. A scan that ends by itself leaves its sender
// stored; firing it later does nothing.
#include "state/app_state.hpp"
#include "util/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

namespace state {

// Fires the sender stored, if any, and stores `sender` in its place, in one
// locked step.
boost::asio::awaitable<void> set_scan_cancel(const AppState& state, util::OneshotSender sender);
// Takes the sender stored, if any, and fires it; the member is empty after.
boost::asio::awaitable<void> cancel_running_scan(const AppState& state);

}  // namespace state
