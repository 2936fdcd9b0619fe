#pragma once
// The completion token of a coroutine that reads an operation's error as a
// value: `auto [ec, n] = co_await socket.async_read_some(buffer, util::nothrow_awaitable);`.
// For the outcomes a caller expects and handles on the spot (end of stream, a
// closed socket, a wait cut short by its race's winner), not as exceptions.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace util {

inline constexpr auto nothrow_awaitable = boost::asio::as_tuple(boost::asio::use_awaitable);

}  // namespace util
