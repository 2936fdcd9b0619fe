/*
 * Answers a page command with the process table of one container, turning the engine's top reply
 * into rows through process_rows.
 */
#include "commands/top.hpp"

#include "engine/api/containers.hpp"
#include "state/with_engine.hpp"

#include <fmt/format.h>


namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

// The engine's failures here are not DockerApiError but this command's own text.
awaitable<Result<std::vector<ProcessInfo>>> container_processes(engine::Client& client, std::string id) {
  try {
    co_return process_rows(co_await engine::api::container_top(client, std::move(id)));
  } catch (const engine::EngineError& e) {
    // Caught here, inside the command, so that with_engine does not see the EngineError; other
    // exceptions pass through unchanged.
    co_return AppError::other(fmt::format("Failed to get top processes: {}", e.what()));
  }
}

}  // namespace

void register_top_commands(dispatch::CommandTable& table) {
  table.add_task("container_top", dispatch::params<std::string>("containerId"), [](state::AppState& app, std::string id) {
    return state::with_engine(app, container_processes, std::move(id));
  });
}

}  // namespace commands
