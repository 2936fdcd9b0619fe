#include "app/setup.hpp"

#include "app/command_modules.hpp"
#include "app/commands/tray.hpp"
#include "app/persisted_shortcut.hpp"
#include "app/stale_helpers.hpp"
#include "build_settings.hpp"
#include "platform/folders.hpp"
#include "platform/tools.hpp"
#include "platform/process.hpp"
#include "state/idle_forward_reaper.hpp"
#include "state/port_forwards.hpp"
#include "state/wsl_engine.hpp"
#include "state/tunnel_registry.hpp"
#include "state/tunnel_sweep.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <boost/asio/use_future.hpp>

namespace app {
namespace {

constexpr std::string_view kSetupLog = "tarnowick_lib";

shell::WindowOptions main_window() {
  shell::WindowOptions w;
  w.label = "main";
  w.page = "index.html";
  w.title = "Tarnowick";
  w.width = 1200;
  w.height = 800;
  w.min_size = {{640, 480}};
  w.decorated = false;
  return w;
}

shell::WindowOptions spotlight_window() {
  shell::WindowOptions w;
  w.label = "spotlight";
  w.page = "index.html?spotlight=true";
  w.title = "Command Palette";
  w.width = 640;
  w.height = 400;
  w.decorated = false;
  w.resizable = false;
  w.visible = false;
  w.transparent = true;
  // Hidden at start: its page loads once the main window has drawn its frame.
  w.load_after = "main";
  w.share_web_process_with = "main";
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.shadow = false;
  w.centered = true;
  return w;
}

void register_palette_shortcut(Desktop& d) {
  std::string text = stored_spotlight_shortcut(platform::app_data_dir(d.shell->options().identifier));
  shell::Shortcut shortcut;
  try {
    shortcut = shell::parse_shortcut(text);
  } catch (const shell::ShortcutError&) {
    shortcut = shell::parse_shortcut(default_spotlight_shortcut);
  }
  try {
    d.shortcuts.register_shortcut(shortcut, on_spotlight_shortcut);
  } catch (const shell::ShortcutError& e) {
    logging::warn(kSetupLog, "Failed to register spotlight shortcut: {}", e.what());
  }
}

// Takes back the tunnels of an earlier run whose process still runs; setup
// waits for it, so the sweep and the commands see them from the start.
void restore_tunnels(const state::AppState& app_state) {
  auto data = platform::app_data_dir(build_settings::identifier);
  if (!data) return;
  // The tunnel clients this application starts: only their processes are taken back.
  std::vector<std::filesystem::path> clients;
  for (auto client : {platform::managed_tool_path("cloudflared"), platform::find_tool("cloudflared")})
    if (client) clients.push_back(*client);
  auto restore = [app = state::clone_app_state(app_state), file = *data / "tunnels.json",
                  clients = std::move(clients)]() mutable -> boost::asio::awaitable<void> {
    co_await state::set_tunnel_store(app, file);
    auto restored = co_await state::restore_persisted_tunnels(app, std::move(clients));
    if (!restored) logging::warn(kSetupLog, "Failed to recover persisted tunnels: {}", restored.error().display());
  };
  boost::asio::co_spawn(runtime::io(), restore(), boost::asio::use_future).get();
}

}  // namespace

void stop_tunnels_and_dns_on_exit() {
  auto app_state = registered_state();
  if (!app_state) return;
  // The tunnels' processes end first, then the DNS responder, whose names go with it.
  auto stop = [app = state::clone_app_state(*app_state)]() -> boost::asio::awaitable<void> {
    co_await state::stop_tunnels_on_exit(app);
    co_await state::stop_dns_on_exit(app);
  };
  boost::asio::co_spawn(runtime::io(), stop(), boost::asio::use_future).get();
}

void setup_app(Desktop& d) {
  logging::set_level(logging::Level::info);
  d.shell->create_window(main_window());
  d.shell->create_window(spotlight_window());
  // A main page that never reports its frame does not keep the palette empty.
  g_timeout_add_seconds(
      5,
      +[](gpointer shell) -> gboolean {
        static_cast<shell::Shell*>(shell)->first_frame_shown("main");
        return G_SOURCE_REMOVE;
      },
      d.shell);
  register_palette_shortcut(d);
  // The tray talks to the desktop over D-Bus: it waits until the main window shows its frame.
  d.shell->after_first_frame("main", [&d] {
    try {
      build_tray(d);
    } catch (const std::exception& e) {
      logging::error(kSetupLog, "Failed to initialize system tray: {}", e.what());
    }
  });
  // Then, in this order: the tunnel list restore (blocking until done; its
  // module takes over here), the idle-forward reaper, the tunnel sweep, the
  // stale helper clean-up and the WSL engine recovery.
  if (auto app_state = registered_state()) {
    restore_tunnels(*app_state);
    runtime::spawn(state::reap_idle_forward_clients(state::clone_app_state(*app_state)));
    runtime::spawn(state::tunnel_sweep(state::clone_app_state(*app_state)));
  }
  runtime::spawn(cleanup_stale_helpers());
  // The own engine is offered where a `wsl` program is (tests put a stand-in on PATH).
  if (auto app_state = registered_state(); app_state && platform::program_on_path("wsl")) {
    shell::Shell* shell = d.shell;
    app_state->wsl_daemon->set_event_sink(
        [shell](const std::string& event, util::Json payload) { shell->emit(event, std::move(payload)); });
    runtime::spawn(state::recover_wsl_engine_at_start(state::clone_app_state(*app_state)));
  }
}

}  // namespace app
