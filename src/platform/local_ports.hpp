#pragma once
// Loopback TCP ports: a free one, whether one can be bound, whether something
// accepts connections on one. The engine of the WSL distribution is reached
// on 127.0.0.1.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <variant>
#include <string>

namespace platform {

// A port on 127.0.0.1 that was free a moment ago (bound to port 0 and
// released), or the error text: "Failed to find available port: …" /
// "Failed to get local address: …".
std::variant<std::uint16_t, std::string> find_free_port();

// Whether a listening socket on 127.0.0.1:port can be opened now (it is
// closed again at once).
bool loopback_port_free(std::uint16_t port);

// Whether a TCP connection to 127.0.0.1:port opens within `limit`; it is
// closed at once, nothing is sent.
boost::asio::awaitable<bool> loopback_port_answers(std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace platform
