#include "app/commands/commands.hpp"
#include "util/log.hpp"

namespace app {

void register_log_level_command(dispatch::CommandTable& table) {
  // The one level filter every record passes before any target (file, feed,
  // standard output): what is set here is what reaches them.
  table.add_task("set_log_level", dispatch::params<std::string>("level"),
                 [](std::string level) -> boost::asio::awaitable<dispatch::Result<void>> {
                   logging::set_level(logging::parse_level(level));
                   co_return dispatch::Result<void>{};
                 });
}

}  // namespace app
