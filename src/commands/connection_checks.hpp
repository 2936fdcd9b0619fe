#pragma once
// The connection checks the connection form runs before it connects:
// `validate_socket_path`, `validate_tcp_address`, `check_docker_cli_installed`
// and `ping_host`.
#include "dispatch/command_table.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// The number after the first "time=" (digits and full stops), in the unit
// ping prints; nothing when there is no such number.
std::optional<double> parse_ping_time(std::string_view output);

// The ping command line for one echo request with a 3 s reply wait; the
// address is one argument of its own. Nothing for an address that ping would
// read as an option (it begins with "-").
std::optional<std::vector<std::string>> ping_arguments(std::string_view address);

// One echo request to the address: the round-trip time in milliseconds, or
// -1 when ping cannot start, fails, prints no time or takes over 5 s.
boost::asio::awaitable<double> ping_host(std::string address);

void register_connection_check_commands(dispatch::CommandTable& table);

}  // namespace commands
