/*
 * Runs the commands for an engine inside a WSL distribution: detecting WSL, importing and
 * unregistering the distribution, installing Docker, starting and stopping the daemon, and
 * reporting on it. Starting and stopping share app.wsl_daemon, which holds the state, the port and
 * the watchdog. Both move it through DaemonState transitions that can be refused, and a successful
 * start ends by spawning a monitor. Resource usage comes from one shell script whose marker lines
 * tell the parser which section it is reading.
 */
#include "commands/wsl.hpp"

#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "platform/wsl.hpp"
#include "platform/wsl_detect.hpp"
#include "platform/wsl_distro.hpp"
#include "platform/wsl_engine.hpp"
#include "platform/wsl_state_file.hpp"
#include "state/app_state.hpp"
#include "state/wsl_engine.hpp"
#include "state/wsl_health.hpp"
#include "util/log.hpp"
#include "util/trim.hpp"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

// The failure of a command's work that is not one of its own errors.
AppError task_failed(std::string_view command, const std::exception& e) {
  // An exception "x" under start_dockerd reads "start_dockerd task failed: x". The commands that
  // catch WslError answer with its own text instead, without this prefix.
  return AppError::other(fmt::format("{} task failed: {}", command, e.what()));
}

awaitable<Result<platform::WslDetectResult>> detect_wsl() {
  try {
    co_return co_await platform::detect_wsl_environment();
  } catch (const std::exception& e) {
    co_return AppError::other(fmt::format("WSL detection task failed: {}", e.what()));
  }
}

awaitable<Result<std::string>> import_distro() {
  // Without a resource folder there is no root file system to import, so the command ends before
  // any WSL work begins.
  auto resources = platform::resource_dir();
  if (!resources) co_return AppError::other("the application's resource folder cannot be named");
  try {
    co_return co_await platform::import_backend_distro(*resources / platform::kEngineRootfsResource);
  } catch (const platform::WslError& e) {
    co_return AppError::other(e.what());
  } catch (const std::exception& e) {
    co_return task_failed("import_distro", e);
  }
}

awaitable<Result<void>> setup_docker_engine(dispatch::ChannelPtr on_message) {
  try {
    // The sink holds its own copy of the channel pointer, so it can be moved into the installer
    // without depending on this coroutine's parameter.
    platform::SetupSink sink = [on_message](platform::SetupMessage message) {
      // A window that has gone loses the message; the installation goes on.
      if (on_message) on_message->send(json_codec::to_json(message));
    };
    co_await platform::install_docker_in_distro(std::move(sink));
    co_return Result<void>();
  } catch (const platform::WslError& e) {
    co_return AppError::other(e.what());
  } catch (const std::exception& e) {
    co_return task_failed("setup_docker_engine", e);
  }
}

awaitable<Result<std::string>> unregister_distro() {
  try {
    co_return co_await platform::unregister_backend_distro();
  } catch (const platform::WslError& e) {
    co_return AppError::other(e.what());
  } catch (const std::exception& e) {
    co_return task_failed("unregister_distro", e);
  }
}

awaitable<Result<DaemonStatus>> get_daemon_status(const state::AppState& app) {
  DaemonStatus status;
  status.port = co_await app.wsl_daemon->port();
  status.daemon_state = state::daemon_state_wire(co_await app.wsl_daemon->state());
  // Without a recorded port there is nothing to ping, and the three health fields keep their
  // defaults. The socat check below runs either way.
  if (status.port) {
    auto health = co_await state::ping_wsl_daemon(*status.port);
    status.dockerd_running = health.dockerd_running;
    status.healthy = health.healthy;
    status.health_reason = health.reason;
  }
  // -x matches the whole process name, so a longer name containing "socat" does not count. Only
  // whether the call yields a value is used, not the printed ids.
  std::vector<std::string> pgrep{"pgrep", "-x", "socat"};
  status.socat_running = (co_await platform::wsl_exec(std::move(pgrep))).has_value();
  co_return status;
}

// Answers with the port of a running engine. A recorded port whose processes are there and whose
// engine answers is returned at once, with no transition and no new monitor. Otherwise the state
// goes to Starting, the daemon is launched, and the state ends as Running or Degraded. `app` is
// taken by value, so the coroutine works on its own copy across its suspensions.
awaitable<Result<std::uint16_t>> start_dockerd(state::AppState app) {
  try {
    auto& daemon = *app.wsl_daemon;
    auto recorded = co_await daemon.port();
    if (recorded) {
      bool whole = co_await platform::dockerd_and_socat_running();
      // A relay that died can still be listed (a zombie), and its port may
      // have been taken by another program since: the engine must answer there.
      if (whole) whole = co_await state::engine_answers(*recorded);
      if (whole) co_return *recorded;
      // A recorded engine that is not whole any more is started again: from
      // Running the way there leads through Degraded.
      auto now = co_await daemon.state();
      if (now == state::DaemonState::Running) co_await daemon.transition(state::DaemonState::Degraded);
    }
    // A transition gives back nothing when accepted and a text when refused. An engine recorded as
    // Running whose relay died goes Running, Degraded, Starting; a refusal here ends the command
    // before anything is launched.
    auto refused_start = co_await daemon.transition(state::DaemonState::Starting);
    if (refused_start) co_return AppError::other(*refused_start);
    auto started = co_await state::start_daemon_with_retry(state::clone_app_state(app));
    if (auto* failure = std::get_if<std::string>(&started)) {
      // The failed start must not leave the state at Starting; from Degraded a later start_dockerd
      // can enter Starting again.
      co_await daemon.transition(state::DaemonState::Degraded);
      co_return AppError::other(*failure);
    }
    auto refused_running = co_await daemon.transition(state::DaemonState::Running);
    // The monitor marks an engine that answers while Starting as running, and
    // may see the new one answer before this does: that is the state wanted.
    if (refused_running && co_await daemon.state() != state::DaemonState::Running)
      co_return AppError::other(*refused_running);
    // Spawned only once the state is Running; the failure paths above return before it.
    co_await state::spawn_wsl_daemon_monitor(state::clone_app_state(app));
    // The result holds either a failure text or the port. The text case has returned above, so the
    // port is what is left.
    co_return std::get<std::uint16_t>(started);
  } catch (const std::exception& e) {
    co_return task_failed("start_dockerd", e);
  }
}

// Takes the engine down in a fixed order: watchdog, processes, recorded port, state file, then
// Idle. Refused transitions are only logged, so the clean-up runs from whatever state the daemon
// is in. If an exception interrupts it, the steps after that point are skipped and the command
// answers with the failure.
awaitable<Result<void>> stop_dockerd(state::AppState app) {
  try {
    auto& daemon = *app.wsl_daemon;
    auto refused_stop = co_await daemon.transition(state::DaemonState::Stopping);
    if (refused_stop) logging::debug(platform::kWslLogTarget, "Ignoring stop transition error: {}", *refused_stop);
    // The watchdog goes first, so that it is not watching while the processes it looks after are
    // killed.
    co_await daemon.stop_watchdog();
    co_await platform::kill_daemon_processes();
    // Cleared after the kill: with no recorded port the next start_dockerd skips the check of a
    // running engine and goes straight to Starting.
    co_await daemon.set_port(std::nullopt);
    platform::remove_daemon_state_file();
    auto refused_idle = co_await daemon.transition(state::DaemonState::Idle);
    if (refused_idle)
      logging::debug(platform::kWslLogTarget, "Ignoring idle transition error after stop: {}", *refused_idle);
    co_return Result<void>();
  } catch (const std::exception& e) {
    co_return task_failed("stop_dockerd", e);
  }
}

// Each echo announces the section that follows; the markers must match those in
// parse_wsl_resource_usage. The commands are joined by ";", so one that fails leaves its section
// empty and the rest still run. ps sorts by resident size, largest first, and head keeps 15 lines.
constexpr std::string_view kResourceScript =
    "echo '===MEM==='; free -m; echo '===DISK==='; df -h /; echo '===PS==='; "
    "ps -eo comm,pid,rss --no-headers --sort=-rss | head -15";

awaitable<Result<WslResourceUsage>> get_wsl_resource_usage() {
  try {
    std::vector<std::string> args{"sh", "-c", std::string(kResourceScript)};
    auto text = co_await platform::wsl_exec(std::move(args));
    // When the script yields nothing, the empty text is parsed to a default WslResourceUsage, so
    // the page gets empty figures and not an error.
    co_return parse_wsl_resource_usage(text.value_or(""));
  } catch (const std::exception& e) {
    co_return task_failed("get_wsl_resource_usage", e);
  }
}

// Splits at runs of whitespace: "Mem:  7900 1200" gives "Mem:", "7900" and "1200". The fields are
// views into the line, valid only while its text lives, so the parser copies what it keeps.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // Trailing whitespace leaves `start` at the end of the line; the test keeps that from adding
    // an empty field.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// A decimal count with an optional leading "+"; anything else, or a value too
// large, is 0.
std::uint64_t count_of(std::string_view field) {
  // std::from_chars does not accept a leading "+", so one is taken off here; a second one still
  // makes the field 0.
  if (field.starts_with('+')) field.remove_prefix(1);
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  // For "12Mi" from_chars reads 12 without an error but stops at the "M"; comparing `end` with the
  // field's end turns that into 0.
  if (field.empty() || ec != std::errc() || end != field.data() + field.size()) return 0;
  return value;
}

}  // namespace

// Walks the text once, with `section` remembering the last marker seen. Lines before the first
// marker are ignored, and a section that never comes leaves its part of the result at the
// defaults.
WslResourceUsage parse_wsl_resource_usage(std::string_view text) {
  WslResourceUsage usage;
  enum class Section { none, memory, disk, processes } section = Section::none;
  bool disk_heading_passed = false;
  // Lines at LF (a CR before it goes with it); no line after a final LF.
  for (std::size_t pos = 0; pos < text.size();) {
    auto lf = text.find('\n', pos);
    std::string_view raw = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    // A final LF puts `pos` at text.size(), which ends the loop without an extra empty line.
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = util::trim_whitespace(raw);
    if (line == "===MEM===") {
      section = Section::memory;
    } else if (line == "===DISK===") {
      section = Section::disk;
      disk_heading_passed = false;
    } else if (line == "===PS===") {
      section = Section::processes;
    } else if (section == Section::memory) {
      // Only the "Mem:" row of free is read, so its heading and the swap row are skipped. Field 1
      // is the total and field 2 the used amount, in the unit that -m selects; a missing field
      // counts as 0.
      if (line.starts_with("Mem:")) {
        auto f = fields_of(line);
        usage.memory_total_mb = f.size() >= 2 ? count_of(f[1]) : 0;
        usage.memory_used_mb = f.size() >= 3 ? count_of(f[2]) : 0;
      }
    } else if (section == Section::disk) {
      // The first line of df is its column heading, not data. The flag is reset at each disk
      // marker, so the line after the marker is the one skipped.
      if (!disk_heading_passed) {
        disk_heading_passed = true;
      } else {
        // "/dev/sdc 251G 12G 227G 5% /" gives total "251G", used "12G" and, from field 4, "5%";
        // field 3, the available space, is not used. The sizes stay text because -h adds units.
        auto f = fields_of(line);
        usage.disk_total = f.size() >= 2 ? std::string(f[1]) : "0";
        usage.disk_used = f.size() >= 3 ? std::string(f[2]) : "0";
        usage.disk_usage_percent = f.size() >= 5 ? std::string(f[4]) : "0%";
      }
    } else if (section == Section::processes) {
      auto f = fields_of(line);
      // The fields follow the ps columns comm, pid and rss and stay text. Lines with fewer than
      // three are dropped; the order, largest first, is kept.
      if (f.size() >= 3) usage.processes.push_back({std::string(f[0]), std::string(f[1]), std::string(f[2])});
    }
  }
  return usage;
}

void register_wsl_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  // Where the own engine is offered: on Windows; here where a `wsl` program is
  // on PATH when the application starts (its modules register at start).
  const bool offered = platform::program_on_path("wsl");
  // `offered` is captured by value at registration, so the answer stays the same for the whole
  // run, even if PATH changes later.
  table.add_sync("wsl_engine_offered", params<>(), [offered]() -> Result<bool> { return offered; });
  table.add_task("detect_wsl", params<>(), [] { return detect_wsl(); });
  table.add_task("import_distro", params<>(), [] { return import_distro(); });
  table.add_task("setup_docker_engine", params<dispatch::ChannelPtr>("onMessage"),
                 [](dispatch::ChannelPtr on_message) { return setup_docker_engine(std::move(on_message)); });
  table.add_task("unregister_distro", params<>(), [] { return unregister_distro(); });
  table.add_task("get_daemon_status", params<>(),
                 [](state::AppState& app) { return get_daemon_status(app); });
  table.add_task("get_wsl_resource_usage", params<>(), [] { return get_wsl_resource_usage(); });
  table.add_task("start_dockerd", params<>(), [](state::AppState& app) { return start_dockerd(app); });
  table.add_task("stop_dockerd", params<>(), [](state::AppState& app) { return stop_dockerd(app); });
}

}  // namespace commands
