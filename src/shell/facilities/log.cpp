#include "shell/facilities/args.hpp"
#include "shell/facilities/facilities.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

namespace shell {

void register_log_facility(Shell& shell) {
  // {level: 1 trace .. 5 error, message, location?}: a record of the page in
  // the application log, passing the same level filter as every other record.
  shell.register_facility("plugin:log|log", [](const FacilityCall& call, dispatch::CallReply reply) {
    auto level = arg<std::uint8_t>(call, "level");
    if (level < 1 || level > 5) throw std::invalid_argument(fmt::format("unknown log level {}", level));
    auto message = arg<std::string>(call, "message");
    auto location = arg<std::optional<std::string>>(call, "location");
    std::string target = location ? "webview:" + *location : std::string("webview");
    logging::write(static_cast<logging::Level>(level), target, message);
    reply.resolve(nullptr);
  });
}

}  // namespace shell
