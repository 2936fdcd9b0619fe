#include "app/run.hpp"

#include "app/app_context.hpp"
#include "app/command_modules.hpp"
#include "app/context_thread.hpp"
#include "app/desktop.hpp"
#include "app/migrations.hpp"
#include "app/setup.hpp"
#include "build_settings.hpp"
#include "platform/folders.hpp"
#include "platform/heap.hpp"
#include "platform/process.hpp"
#include "platform/process_args.hpp"
#include "platform/wsl_engine.hpp"
#include "registry/public_registry.hpp"
#include "services/release_site.hpp"
#include "shell/facilities/analytics.hpp"
#include "shell/facilities/automation.hpp"
#include "shell/facilities/facilities.hpp"
#include "shell/facilities/files.hpp"
#include "shell/facilities/sql.hpp"
#include "shell/facilities/store.hpp"
#include "shell/facilities/updater.hpp"
#include "shell/script_engine.hpp"
#include "shell/shell.hpp"
#include "shell/single_instance.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace app {
namespace {

constexpr const char* automation_flag = "--automation";

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "error while running the application: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Resolved once at start: after an installed update, /proc/self/exe names the
// replaced file, and a restart must start the new one.
std::filesystem::path current_executable() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

std::unique_ptr<shell::SingleInstance> take_single_instance(const std::vector<std::string>& args) {
  std::error_code ec;
  shell::SecondStart self{args, std::filesystem::current_path(ec).string()};
  try {
    auto guard = shell::SingleInstance::acquire(build_settings::identifier, self, on_second_instance);
    // A second start has handed its command line over: it ends here, without a window.
    if (!guard) std::_Exit(0);
    return guard;
  } catch (const std::exception& e) {
    fatal(e.what());
  }
}

void start_logging() {
  logging::Config config;
  if (auto dir = platform::app_log_dir(build_settings::identifier)) config.file = *dir / "Tarnowick.log";
  config.file_limit = 1'000'000;
  logging::init(std::move(config));
  logging::set_level(logging::Level::info);
}

std::string first_text(const util::Json& settings, const char* key) {
  if (settings.contains(key) && settings[key].is_array() && !settings[key].empty() && settings[key][0].is_string())
    return settings[key][0].get<std::string>();
  return {};
}

// A build setting the end-to-end tests point at their own servers. Only a window started for
// automation reads the environment: a user's environment never redirects where updates come from.
std::string test_override(bool automation, const char* name, std::string setting) {
  if (!automation) return setting;
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : setting;
}

struct ExitPlan {
  int code = 0;
  bool restart = false;
};

// Under automation only, the end-to-end tests point the public registry's
// services at the peers' stand-ins; a user's environment never redirects
// where the public registry's logins go.
void use_test_public_registry() {
  registry::PublicRegistry settings = registry::public_registry();
  auto take = [](const char* name, std::string& into) {
    if (const char* value = std::getenv(name); value && *value) into = value;
  };
  take("TARNOWICK_TEST_HUB_API", settings.hub_api);
  take("TARNOWICK_TEST_CA", settings.ca_file);
  take("TARNOWICK_TEST_TOKEN_REGISTRY", settings.api_host);
  take("TARNOWICK_TEST_TOKEN_URL", settings.token_url);
  take("TARNOWICK_TEST_TOKEN_SERVICE", settings.token_service);
  registry::set_public_registry(std::move(settings));
}

ExitPlan run_shell(const std::vector<std::string>& args, const std::filesystem::path& executable) {
  const bool automation = std::find(args.begin(), args.end(), automation_flag) != args.end();
  // Addresses the tests point at their stand-ins (where tools are downloaded from): only a
  // window started for automation keeps them, so a user's environment never redirects them.
  if (!automation)
    for (const char* name : services::kReleaseSiteOverrides) ::unsetenv(name);
  if (automation) use_test_public_registry();
  AppContext context =
      build_context_on_large_stack([] { return build_app_context(shell::AssetProvider::embedded()); });
  if (!gtk_init_check(nullptr, nullptr)) fatal("cannot open the display");

  shell::Shell shell(shell::ShellOptions{context.config.identifier, &context.assets, automation,
                                         context.config.product_name, context.config.version});
  Desktop& d = desktop();
  d.shell = &shell;
  const auto data_dir = platform::app_data_dir(context.config.identifier);
  if (!data_dir) fatal("building the application failed: no application data folder (HOME is not set)");

  // Facilities, in their fixed order; the single-instance guard (1) and
  // logging's targets (4) were set up before the shell existed.
  register_process_facility(shell);  // 2. process control
  const auto& updater_settings = context.config.plugins["updater"];
  register_updater_facility(  // 3. self-updater
      shell, std::make_shared<shell::Updater>(shell::UpdaterSettings{
                 test_override(automation, "TARNOWICK_TEST_UPDATER_ENDPOINT", first_text(updater_settings, "endpoints")),
                 test_override(automation, "TARNOWICK_TEST_UPDATER_PUBKEY", updater_settings.value("pubkey", std::string())),
                 context.config.version, executable}));
  logging::set_feed([&shell](logging::Level level, const std::string& line) {  // 4. logging's feed
    shell.emit("log://log", {{"level", static_cast<int>(level)}, {"message", line}});
  });
  // 5. HTTP client: no page is granted its commands; the updater uses it.
  auto chosen = std::make_shared<shell::ChosenPaths>();
  register_fs_facility(shell, chosen);  // 6. file access
  auto dialog_answers = automation ? std::make_shared<shell::DialogAnswers>() : nullptr;
  register_dialog_facility(shell, chosen, dialog_answers);  // 7. dialogs
  auto sql = std::make_shared<shell::SqlStore>(*data_dir);  // 8. SQL store
  sql->add_migrations(app_database, app_migrations());
  std::vector<std::string> preload;
  for (const auto& name : context.config.plugins["sql"].value("preload", util::Json::array()))
    preload.push_back(name.get<std::string>());
  // Migrated while the windows are built; a database that cannot be opened still ends the start.
  sql->preload(std::move(preload), [](const std::exception& e) {
    fatal(std::string("building the application failed: ") + e.what());
  });
  register_sql_facility(shell, sql);
  register_os_facility(shell);  // 9. operating-system information
  auto stores = std::make_shared<shell::StoreRegistry>(*data_dir);
  register_store_facility(shell, stores);  // 10. key-value store
  register_opener_facility(shell);         // 11. URL and file opener
  register_notification_facility(shell);   // 12. notifications
  // 13. global shortcuts: desktop().shortcuts, registered by setup.
  register_analytics_facility(shell, {build_settings::analytics_key, build_settings::analytics_host,  // 14. analytics
                                      *data_dir / "analytics.json"});
  // The shell's own: app, events, windows, paths, resources, page log records.
  register_app_facility(shell);
  register_event_facility(shell);
  register_window_facility(shell);
  register_path_facility(shell);
  register_resources_facility(shell);
  register_log_facility(shell);
  if (automation) register_automation_facility(shell, dialog_answers);
  d.credentials = std::make_unique<shell::CredentialBox>(*data_dir / "credential.key");

  // The application state and every command module's rows.
  dispatch::CommandTable table;
  register_commands(table);
  shell.set_invoke_handler([&table](dispatch::CommandCall call) { return dispatch::invoke_handler(table, std::move(call)); });
  shell.set_window_event_handler(on_window_event);

  setup_app(d);
  // A logout or a kill asks politely first: end through the exit path, so
  // unsaved settings are written and the instance socket goes away.
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal, [](gpointer data) -> gboolean {
      static_cast<shell::Shell*>(data)->exit(0);
      return G_SOURCE_CONTINUE;
    }, &shell);
  int code = shell.run();

  // Exit path: the other modules' exit work (tunnels, DNS responder, WSL
  // engine) joins here; then unsaved settings are written and the runtime ends.
  stop_tunnels_and_dns_on_exit();
  if (auto app_state = registered_state()) app_state->wsl_daemon->set_event_sink({});
  // The own engine stops with the application (its state file goes first, so
  // the next start adopts nothing); the runs that signal it are not awaited.
  if (platform::program_on_path("wsl")) platform::stop_wsl_backend_processes();
  logging::set_feed({});
  stores->flush_all();
  runtime::shutdown();
  sql->close_all();
  d.tray.reset();
  d.shortcuts.unregister_all();
  d.shell = nullptr;
  return ExitPlan{code, shell.restart_requested()};
}

}  // namespace

void run() {
  platform::tune_heap();
  shell::set_script_engine_options();
  std::vector<std::string> args = platform::process_args();
  const auto executable = current_executable();
  auto guard = take_single_instance(args);  // 1. single-instance guard
  start_logging();                          // 4. logging (its targets)
  ExitPlan plan = run_shell(args, executable);
  guard.reset();
  if (plan.restart && !executable.empty()) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    logging::error("tarnowick_lib", "cannot restart {}: {}", executable.string(), std::strerror(errno));
  }
  std::fflush(stdout);
  std::exit(plan.code);
}

}  // namespace app
