/*
 * Keeps the process's one set of settings behind a mutex and hands it out by value, so a caller's
 * copy stays the same when set_settings replaces the set later.
 */
#include "forward/settings.hpp"

#include "build_settings.hpp"
#include "platform/folders.hpp"

#include <mutex>

namespace forward {

namespace {
std::mutex settings_mutex;
ForwardSettings current;
}  // namespace

ForwardSettings settings() {
  std::lock_guard lock(settings_mutex);
  return current;
}

void set_settings(ForwardSettings value) {
  std::lock_guard lock(settings_mutex);
  current = std::move(value);
}

std::optional<std::filesystem::path> known_hosts_file(const ForwardSettings& s) {
  // An explicit path wins; the data folder is then not looked up.
  if (s.known_hosts) return s.known_hosts;
  auto data = platform::app_data_dir(build_settings::identifier);
  if (!data) return std::nullopt;
  return *data / "known_hosts";
}

}  // namespace forward
