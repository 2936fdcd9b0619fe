/*
 * Reads, writes and applies the engine's daemon.json by running shell commands inside the WSL
 * distribution. A read goes from the script's marked output through parse_daemon_json_read and
 * daemon_config_file to the answer for the caller. A write checks the JSON first, then backs up,
 * replaces and re-reads the file. Applying builds on the write: it stops the engine, starts it
 * again on its recorded port and, when that start fails, restores the backup and starts once more.
 * The daemon state in the shared app state is moved along with these steps, so their order
 * matters.
 */
#include "commands/wsl_config.hpp"

#include "platform/wsl.hpp"
#include "platform/wsl_engine.hpp"
#include "state/app_state.hpp"
#include "state/wsl_engine.hpp"
#include "util/base64.hpp"
#include "util/log.hpp"
#include "util/trim.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>

// GCC 12 takes asio's coroutine frames for mismatched new/delete pairs (a
// false positive: the frame type declares both).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace commands {

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using dispatch::AppError;
using dispatch::Result;
using util::Json;
using platform::kWslLogTarget;

// WSL_OK comes first, so output without it tells that the script never ran in the distribution.
// EXISTS is printed only after cat succeeded, which keeps an unreadable file apart from an empty
// one. parse_daemon_json_read depends on these exact words.
constexpr const char* kReadScript =
    "echo WSL_OK; if [ -f /etc/docker/daemon.json ]; then   content=$(cat /etc/docker/daemon.json 2>/dev/null) &&   "
    "{ echo EXISTS; echo \"$content\"; } || echo CAT_FAILED; else echo MISSING; fi; true";

// The backup holds the state before the latest write: the file, or no file
// (a backup of an earlier file would otherwise come back over a state that
// had none).
constexpr const char* kBackupScript =
    "if [ -f /etc/docker/daemon.json ]; then cp /etc/docker/daemon.json /etc/docker/daemon.json.bak; "
    "else rm -f /etc/docker/daemon.json.bak; fi; true";

// Puts that state back: the old file, or no file.
constexpr const char* kRestoreScript =
    "if [ -f /etc/docker/daemon.json.bak ]; then cp /etc/docker/daemon.json.bak /etc/docker/daemon.json; "
    "else rm -f /etc/docker/daemon.json; fi; true";

// With -x only the whole process name matches, so containerd does not also hit its shim processes.
// pkill exits nonzero when nothing matched, and the semicolons let the next one run all the same.
constexpr const char* kKillLine =
    "pkill -x dockerd; pkill -x containerd; pkill -x socat; pkill -f 'sleep infinity' 2>/dev/null; true";

// Suspends the coroutine instead of blocking its thread. The timer lives in the coroutine frame
// and so outlasts the wait.
awaitable<void> pause(std::chrono::milliseconds how_long) {
  asio::steady_timer timer(co_await asio::this_coro::executor, how_long);
  co_await timer.async_wait(asio::use_awaitable);
}

// Every object held with its keys in byte order, as the reader's map does.
Json sorted(const Json& value) {
  // Recursion sorts nested objects too. The map orders by bytes, so "Z" comes before "a".
  if (value.is_object()) {
    std::map<std::string, Json> keys;
    for (auto it = value.begin(); it != value.end(); ++it) keys.emplace(it.key(), sorted(it.value()));
    Json out = Json::object();
    for (auto& [k, v] : keys) out[k] = std::move(v);
    return out;
  }
  // Element order carries meaning in an array and is kept; only objects inside the elements are
  // sorted.
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& v : value) out.push_back(sorted(v));
    return out;
  }
  return value;
}

// Equal as JSON values: objects as key-value sets, numbers by kind and value.
bool same_json(const Json& a, const Json& b) {
  // The type check comes first, so an integer 1 and a floating 1.0 count as different.
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // The loop looks up only the keys of a, so without the size check an extra key in b would go
    // unnoticed.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same_json(it.value(), *other)) return false;
    }
    return true;
  }
  // Arrays compare position by position: [1,2] and [2,1] differ, while {"a":1,"b":2} equals
  // {"b":2,"a":1}.
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_json(a[i], b[i])) return false;
    return true;
  }
  return a == b;
}

// Nothing returned means the text parses; otherwise the parser's message. The parsed value itself
// is dropped.
std::optional<std::string> parse_error(std::string_view text) {
  try {
    util::parse_json(text);
    return std::nullopt;
  } catch (const util::JsonError& e) {
    return std::string(e.what());
  }
}

// A missing or corrupt file is still a successful answer. Only an unreachable distribution, an
// unreadable file or an exception becomes an error.
awaitable<Result<DaemonConfigFile>> read_daemon_config() {
  try {
    std::vector<std::string> args{"sh", "-c", kReadScript};
    auto output = co_await platform::wsl_exec(std::move(args));
    auto file = daemon_config_file(parse_daemon_json_read(output));
    if (auto* error = std::get_if<std::string>(&file)) co_return AppError::other(*error);
    co_return std::get<DaemonConfigFile>(std::move(file));
  } catch (const std::exception& e) {
    co_return AppError::other(fmt::format("read_daemon_config task failed: {}", e.what()));
  }
}

// The write itself, the text already known to be JSON: backup, transfer,
// read-back and comparison. The failure text, if any.
awaitable<std::optional<std::string>> write_job(std::string text) {
  // The folder has to exist before the redirection below can create the temporary file in it.
  std::vector<std::string> folder{"mkdir", "-p", "/etc/docker"};
  co_await platform::wsl_run(std::move(folder));
  // This must run before the transfer, because kRestoreScript can only bring back what was copied
  // here. Each write replaces the previous backup, so just one step back is kept.
  std::vector<std::string> backup{"sh", "-c", kBackupScript};
  co_await platform::wsl_run(std::move(backup));
  // Base64 has no quotes, dollar signs or backslashes, so the JSON passes through the shell's
  // single quotes unchanged. The text is decoded into a temporary file and moved over the real one
  // only if decoding succeeded, so a failed decode leaves the old file in place.
  auto transfer = fmt::format(
      "echo '{}' | base64 -d > /etc/docker/daemon.json.tmp && mv /etc/docker/daemon.json.tmp /etc/docker/daemon.json",
      util::base64_encode(text));
  std::vector<std::string> write{"sh", "-c", std::move(transfer)};
  co_await platform::wsl_run(std::move(write));
  std::vector<std::string> cat{"cat", "/etc/docker/daemon.json"};
  // The results of the commands above are not looked at; this read-back and the comparison decide
  // whether the write worked.
  auto back = co_await platform::wsl_exec(std::move(cat));
  if (!back) co_return "Failed to read back daemon.json after write";
  Json read_back;
  try {
    read_back = util::parse_json(*back);
  } catch (const util::JsonError& e) {
    co_return fmt::format("Read-back file is not valid JSON: {}", e.what());
  }
  // Compared as values, so whitespace and key order play no part. Parsing text again cannot fail
  // here, since write_daemon_json has already parsed it.
  if (!same_json(util::parse_json(text), read_back))
    co_return std::string("daemon.json content does not match what was written \u2014 write may have failed");
  co_return std::nullopt;
}

awaitable<Result<void>> write_daemon_json(std::string text) {
  // Text that is not JSON is turned away before any command runs, so file and backup stay as they
  // were.
  if (auto error = parse_error(text)) co_return AppError::serialize_error(util::JsonError(*error));
  try {
    auto failure = co_await write_job(std::move(text));
    if (failure) co_return AppError::other(*failure);
    co_return Result<void>();
  } catch (const std::exception& e) {
    co_return AppError::other(fmt::format("write_daemon_config task failed: {}", e.what()));
  }
}

// The rollback: the engine's account of its refusal, the state before the
// write put back, the engine stopped. The log text.
awaitable<std::string> rollback_job() {
  // The log has to be read first, because the removal at the end deletes dockerd.log.
  std::vector<std::string> tail{"sh", "-c", "tail -20 /var/log/dockerd.log 2>/dev/null"};
  auto log = co_await platform::wsl_exec(std::move(tail));
  std::vector<std::string> restore{"sh", "-c", kRestoreScript};
  co_await platform::wsl_run(std::move(restore));
  std::vector<std::string> kill{"sh", "-c", kKillLine};
  co_await platform::wsl_run(std::move(kill));
  // pkill only sends the signal and does not wait for the processes to exit, so they get a second
  // before their sockets and pid file are removed.
  co_await pause(std::chrono::seconds(1));
  std::vector<std::string> remove{"rm",
                                  "-f",
                                  "/var/run/docker.sock",
                                  "/var/run/docker.pid",
                                  "/run/containerd/containerd.sock",
                                  "/var/log/dockerd.log",
                                  "/var/log/containerd.log",
                                  "/var/log/socat.log"};
  co_await platform::wsl_run(std::move(remove));
  co_return log.value_or("(no log available)");
}

// State and text are taken by value, so the coroutine frame owns them across every suspension.
awaitable<Result<void>> apply_daemon_config(state::AppState app, std::string text) {
  Json parsed;
  try {
    parsed = util::parse_json(text);
  } catch (const util::JsonError& e) {
    co_return AppError::serialize_error(e);
  }
  // Warnings only reach the log; the config is written and tried regardless, and the engine's own
  // start decides.
  auto warnings = validate_daemon_config(parsed);
  if (!warnings.empty()) {
    std::vector<std::string> quoted;
    for (auto& w : warnings) quoted.push_back(fmt::format("\"{}\"", w));
    logging::warn(kWslLogTarget, "Daemon config warnings: [{}]", fmt::join(quoted, ", "));
  }
  auto& daemon = *app.wsl_daemon;
  // Asked before the write, so with no recorded port the command ends with the file untouched. The
  // same port serves both the restart and the rollback start.
  auto recorded = co_await daemon.port();
  if (!recorded) co_return AppError::other("Docker daemon is not running");
  std::uint16_t port = *recorded;
  auto written = co_await write_daemon_json(std::move(text));
  if (!written) co_return written;

  co_await daemon.transition(state::DaemonState::Stopping);
  // The watchdog is stopped before the kill, so the engine's processes are not ended while it is
  // still in charge of them.
  co_await daemon.stop_watchdog();
  try {
    co_await platform::kill_daemon_processes();
  } catch (const std::exception& e) {
    co_return AppError::other(fmt::format("kill task failed: {}", e.what()));
  }
  co_await daemon.transition(state::DaemonState::Idle);
  co_await daemon.transition(state::DaemonState::Starting);
  std::optional<std::string> failure;
  try {
    // An empty result means the engine started; a text is the reason it did not. An exception is a
    // separate case that returns at once, without a rollback.
    failure = co_await state::start_engine_on_port(port);
  } catch (const std::exception& e) {
    co_return AppError::other(fmt::format("restart task failed: {}", e.what()));
  }
  if (!failure) {
    co_await daemon.transition(state::DaemonState::Running);
    co_await state::spawn_wsl_daemon_monitor(state::clone_app_state(app));
    co_return Result<void>();
  }
  logging::error(kWslLogTarget, "Daemon restart failed with new config: {}. Rolling back.", *failure);
  co_await daemon.transition(state::DaemonState::Idle);
  std::string log;
  try {
    // The log is taken before the second start, so both error texts below show the engine's
    // account of the refused config, not of the restored one.
    log = co_await rollback_job();
  } catch (const std::exception& e) {
    co_return AppError::other(fmt::format("rollback task failed: {}", e.what()));
  }
  co_await daemon.transition(state::DaemonState::Starting);
  std::optional<std::string> again;
  try {
    again = co_await state::start_engine_on_port(port);
  } catch (const std::exception& e) {
    // Kept as a text rather than handled here, because co_await is not allowed inside a catch
    // block and the degraded path below needs it.
    again = std::string(e.what());
  }
  if (!again) {
    co_await daemon.transition(state::DaemonState::Running);
    co_await state::spawn_wsl_daemon_monitor(state::clone_app_state(app));
    // The engine runs again, but with the old config, so the caller still gets an error.
    co_return AppError::other("Configuration invalid, rolled back to previous version. Docker log:\n" + log);
  }
  logging::error(kWslLogTarget, "Rollback restart also failed \u2014 daemon is in degraded state");
  co_await daemon.transition(state::DaemonState::Degraded);
  // The monitor is started in the degraded state as well, just as after a successful start.
  co_await state::spawn_wsl_daemon_monitor(state::clone_app_state(app));
  co_return AppError::other("Configuration invalid and rollback failed \u2014 Docker engine is degraded. Docker log:\n" +
                            log);
}

}  // namespace

// Traced: "WSL_OK", newline, "EXISTS", newline, "{}" loses its first 6 characters and the newline,
// matches EXISTS, loses 6 more and the newline, and leaves "{}" as text. Absent output or a
// missing marker keeps the default, unreachable.
DaemonJsonRead parse_daemon_json_read(const std::optional<std::string>& output) {
  DaemonJsonRead read;
  if (!output || !output->starts_with("WSL_OK")) return read;
  auto rest = std::string_view(*output).substr(6);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  if (rest.starts_with("CAT_FAILED")) {
    read.kind = DaemonJsonRead::Kind::unreadable;
  } else if (rest.starts_with("EXISTS")) {
    read.kind = DaemonJsonRead::Kind::exists;
    auto text = rest.substr(6);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    read.text = std::string(text);
  } else {
    read.kind = DaemonJsonRead::Kind::missing;  // MISSING, or anything else
  }
  return read;
}

// raw is empty only for a missing file; a file that exists hands back its text even when it cannot
// be parsed, so the caller can show it.
std::variant<DaemonConfigFile, std::string> daemon_config_file(const DaemonJsonRead& read) {
  using Kind = DaemonJsonRead::Kind;
  switch (read.kind) {
    case Kind::unreachable: return std::string("WSL2 distro is not available");
    case Kind::unreadable: return std::string("daemon.json exists but could not be read");
    case Kind::missing: return DaemonConfigFile{Json::object(), std::nullopt, false};
    case Kind::exists: break;
  }
  // A blank file counts as an empty config, not as corrupt; the parser would reject it.
  if (util::trim_whitespace(read.text).empty()) return DaemonConfigFile{Json::object(), read.text, false};
  try {
    return DaemonConfigFile{sorted(util::parse_json(read.text)), read.text, false};
  } catch (const util::JsonError& e) {
    logging::warn(kWslLogTarget, "daemon.json is corrupt: {}", e.what());
    return DaemonConfigFile{Json::object(), read.text, true};
  }
}

// A config that is not an object gives no warnings, and absent keys are fine. For registry-mirrors
// the elements are checked too: ["a", 5] gives "registry-mirrors[1] must be a string".
std::vector<std::string> validate_daemon_config(const Json& config) {
  std::vector<std::string> warnings;
  if (!config.is_object()) return warnings;
  if (auto it = config.find("registry-mirrors"); it != config.end()) {
    if (!it->is_array()) {
      warnings.emplace_back("registry-mirrors must be an array of strings");
    } else {
      for (std::size_t i = 0; i < it->size(); ++i)
        if (!(*it)[i].is_string()) warnings.push_back(fmt::format("registry-mirrors[{}] must be a string", i));
    }
  }
  if (auto it = config.find("insecure-registries"); it != config.end() && !it->is_array())
    warnings.emplace_back("insecure-registries must be an array of strings");
  if (auto it = config.find("log-driver"); it != config.end() && !it->is_string())
    warnings.emplace_back("log-driver must be a string");
  if (auto it = config.find("dns"); it != config.end() && !it->is_array())
    warnings.emplace_back("dns must be an array of strings");
  return warnings;
}

// write_daemon_config only saves the file and leaves a running engine alone; apply_daemon_config
// saves and restarts, and needs the app state for that.
void register_wsl_config_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("read_daemon_config", params<>(), [] { return read_daemon_config(); });
  table.add_task("write_daemon_config", params<std::string>("config"),
                 [](std::string config) { return write_daemon_json(std::move(config)); });
  table.add_task("apply_daemon_config", params<std::string>("config"), [](state::AppState& app, std::string config) {
    return apply_daemon_config(app, std::move(config));
  });
}

}  // namespace commands
