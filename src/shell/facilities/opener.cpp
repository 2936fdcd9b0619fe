#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "shell/facilities/args.hpp"
#include "shell/facilities/files.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <fmt/format.h>

namespace shell {
namespace {

// Starts the desktop's opener for one URL or path and answers without
// waiting for it: outside a desktop session xdg-open runs the browser in the
// foreground until it is closed. A failure can then only be logged.
void open_with_desktop(const std::string& target) {
  runtime::spawn([target]() -> boost::asio::awaitable<void> {
    platform::ProcessSpec spec{std::string("xdg-open"), {target}};
    auto result = co_await platform::run_process(std::move(spec));
    if (!result.succeeded())
      logging::warn("tarnowick_lib::shell::opener", "xdg-open {} failed: {}{}", target,
                    result.failure.empty() ? fmt::format("exit code {} ", result.exit_code) : result.failure,
                    result.err);
  });
}

bool url_allowed(const Scope& scope, const std::string& url) {
  for (const auto& deny : scope.deny_urls)
    if (glob_match(deny, url)) return false;
  for (const auto& allow : scope.allow_urls)
    if (glob_match(allow, url)) return true;
  return false;
}

}  // namespace

void register_opener_facility(Shell& shell) {
  std::filesystem::path app_data = platform::app_data_dir(shell.options().identifier).value_or("");
  shell.register_facility("plugin:opener|open_url", [](const FacilityCall& call, dispatch::CallReply reply) {
    auto url = arg<std::string>(call, "url");
    if (!url_allowed(call.permit.scope, url)) throw std::runtime_error(fmt::format("Not allowed to open url {}", url));
    open_with_desktop(url);
    reply.resolve(nullptr);
  });
  shell.register_facility("plugin:opener|open_path", [app_data](const FacilityCall& call, dispatch::CallReply reply) {
    auto path = arg<std::string>(call, "path");
    if (path.empty() || !path_allowed(call.permit.scope, nullptr, path, app_data))
      throw std::runtime_error(fmt::format("Not allowed to open path {}", path));
    open_with_desktop(path);
    reply.resolve(nullptr);
  });
}

}  // namespace shell
