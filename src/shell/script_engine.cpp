/*
 * Sets the script engine's environment options where none are set yet, and locates the web-process
 * module folder.
 */
#include "shell/script_engine.hpp"

#include "platform/folders.hpp"

#include <cstdlib>
#include <system_error>

namespace shell {

void set_script_engine_options() {
  for (const auto& option : kScriptEngineOptions) ::setenv(option.variable, option.value, /*overwrite=*/0);
}

std::optional<std::filesystem::path> web_process_module_dir() {
  auto resources = platform::resource_dir();
  if (!resources) return std::nullopt;
  auto dir = *resources / "web-process";
  std::error_code ec;
  // With an error code, a failed lookup counts as no folder instead of throwing.
  if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

}  // namespace shell
