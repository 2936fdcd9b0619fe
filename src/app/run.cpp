#include "app/run.hpp"

#include "app/app_context.hpp"
#include "app/context_thread.hpp"
#include "app/setup.hpp"
#include "build_settings.hpp"
#include "platform/folders.hpp"
#include "platform/process_args.hpp"
#include "shell/facilities.hpp"
#include "shell/shell.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace app {
namespace {

constexpr const char* automation_flag = "--automation";

void start_logging() {
  logging::Config config;
  if (auto dir = platform::app_log_dir(build_settings::identifier)) config.file = *dir / "Tarnowick.log";
  config.file_limit = 1'000'000;
  logging::init(std::move(config));
  logging::set_level(logging::Level::info);
}

void on_exit() { runtime::shutdown(); }

}  // namespace

void run() {
  std::vector<std::string> args = platform::process_args();
  bool automation = std::find(args.begin(), args.end(), automation_flag) != args.end();

  // Facilities, in their fixed order. The ones not listed yet slot in where
  // their comment stands.
  // 1. single-instance guard   2. process control   3. self-updater
  start_logging();  // 4. logging
  // 5. HTTP client  6. file access  7. dialogs  8. SQL store ("sqlite:tarnowick.db")
  // 9. OS information  10. key-value store  11. opener  12. notifications
  // 13. global shortcuts  14. analytics

  AppContext context = build_context_on_large_stack(
      [] { return build_app_context(shell::AssetProvider::embedded()); });

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running the application: cannot open the display\n");
    std::exit(1);
  }

  shell::Shell shell(shell::ShellOptions{context.config.identifier, &context.assets, automation,
                                         context.config.product_name, context.config.version});
  shell::register_base_facilities(shell);
  if (automation) shell::register_automation_facilities(shell);
  logging::set_feed([&shell](logging::Level level, const std::string& line) {
    shell.emit("log://log", {{"level", static_cast<int>(level)}, {"message", line}});
  });

  setup_app(shell);
  shell.run();

  logging::set_feed({});
  on_exit();
}

}  // namespace app
