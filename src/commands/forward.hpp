#pragma once
// The connect and disconnect commands: `socket_forward` makes the local
// engine, an engine at a TCP address, the WSL engine or the engine of an SSH
// host the connection in use and reports its progress on `onEvent`;
// `unforward` stops a host's forward and forgets the cached engine client of
// a connection.
#include "dispatch/app_error.hpp"
#include "dispatch/channel.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/result.hpp"
#include "state/app_state.hpp"
#include "state/connection_records.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

namespace commands {

struct ForwardStatusRecord {
  std::string status;
};
TW_JSON_RECORD(ForwardStatusRecord, (status))

// One message of `socket_forward`: a stage reached, or the failure.
struct ForwardResult {
  bool success = false;
  std::optional<ForwardStatusRecord> data;
  std::optional<dispatch::ForwardErrorRecord> error;
};
TW_JSON_RECORD_SKIP_ABSENT(ForwardResult, (success), (data), (error))

// The local engine's socket: the explicit path, else the first default
// candidate that exists, else the first candidate.
std::string resolve_local_socket(state::RuntimePreference preference, const std::optional<std::string>& socket_path,
                                 const std::optional<std::string>& runtime_dir);

// The secret of a login, base64 (canonical padding) of UTF-8 text, decoded.
dispatch::Result<state::Authentication> decode_auth_secret(const state::Authentication& auth);

boost::asio::awaitable<dispatch::Result<void>> socket_forward(const state::AppState& app, state::ForwardType client,
                                                              std::shared_ptr<dispatch::Channel> on_event);
boost::asio::awaitable<void> unforward(const state::AppState& app, state::ForwardType client);

void register_forward_commands(dispatch::CommandTable& table);

}  // namespace commands
