/*
 * Registers four checks that each answer with one plain value, a boolean or a number, so an
 * endpoint that does not respond is a result and not an error. The socket and TCP checks pass
 * their text to the runtime probes, while the CLI check first looks up the current client. The
 * ping path builds an argument list, runs the system's ping under a time limit and reads the time
 * out of its text.
 */
#include "commands/connection_checks.hpp"

#include "platform/process.hpp"
#include "platform/wsl_detect.hpp"
#include "state/app_state.hpp"
#include "state/client_registry.hpp"
#include "state/runtime_probe.hpp"
#include "util/utf8.hpp"

#include <charconv>

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

// Bounds the whole ping process. It exceeds the 3 s reply wait passed to ping, so ping can
// normally give up by itself first.
constexpr std::chrono::seconds kPingLimit{5};
// Cannot be mistaken for a measured time: the parser takes no minus sign, so its results are never
// negative.
constexpr double kNoAnswer = -1;

// The kind of client in use decides where the CLI is looked for: the flag is true only for a WSL2
// client. An exception on the way becomes an error result.
awaitable<Result<bool>> check_docker_cli_installed(state::AppState& app) {
  try {
    auto current = co_await state::get_current_client(app);
    co_return co_await platform::docker_cli_available(std::holds_alternative<state::Wsl2Client>(current.value()));
  } catch (const std::exception& e) {
    co_return AppError::other(e.what());
  }
}

}  // namespace

std::optional<double> parse_ping_time(std::string_view output) {
  auto at = output.find("time=");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = output.substr(at + 5);
  std::size_t n = 0;
  while (n < rest.size() && ((rest[n] >= '0' && rest[n] <= '9') || rest[n] == '.')) ++n;
  std::string_view run = rest.substr(0, n);
  if (run.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
  // The whole run must be one number. "time=12.3 ms" gives 12.3, but for "time=1.2.3" the
  // conversion stops at the second full stop and the text is refused.
  if (ec != std::errc() || end != run.data() + run.size()) return std::nullopt;
  return value;
}

std::optional<std::vector<std::string>> ping_arguments(std::string_view address) {
  if (address.starts_with('-')) return std::nullopt;
  return std::vector<std::string>{"-c", "1", "-W", "3", std::string(address)};
}

awaitable<double> ping_host(std::string address) {
  auto args = ping_arguments(address);
  if (!args) co_return kNoAnswer;
  platform::ProcessSpec spec{"ping", std::move(*args)};
  auto run = co_await platform::run_process(std::move(spec), std::chrono::milliseconds(kPingLimit));
  if (!run.succeeded()) co_return kNoAnswer;
  co_return parse_ping_time(util::utf8_lossy(run.out)).value_or(kNoAnswer);
}

void register_connection_check_commands(dispatch::CommandTable& table) {
  using dispatch::params;

  table.add_task("validate_socket_path", params<std::string>("path"), [](std::string path) -> awaitable<Result<bool>> {
    co_return (co_await state::probe_socket_endpoint(std::move(path), state::RuntimePreference::automatic)).reachable;
  });
  table.add_task("validate_tcp_address", params<std::string>("address"),
                 [](std::string address) -> awaitable<Result<bool>> {
                   co_return (co_await state::probe_tcp_endpoint(std::move(address), state::RuntimePreference::automatic)).reachable;
                 });
  table.add_task("check_docker_cli_installed", params<>(), [](state::AppState& app) -> awaitable<Result<bool>> {
    co_return co_await check_docker_cli_installed(app);
  });
  table.add_task("ping_host", params<std::string>("address"), [](std::string address) -> awaitable<Result<double>> {
    co_return co_await ping_host(std::move(address));
  });
}

}  // namespace commands
