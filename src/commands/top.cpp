#include "commands/top.hpp"

#include "commands/container.hpp"
#include "engine/target.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

std::optional<std::size_t> column_of(const std::vector<std::string>& titles,
                                     std::initializer_list<std::string_view> names) {
  for (auto name : names)
    for (std::size_t i = 0; i < titles.size(); ++i)
      if (titles[i] == name) return i;
  return std::nullopt;
}

}  // namespace

engine::Request container_top_request(std::string_view container) {
  return engine::Request{.path = engine::path({"containers", container, "top"}), .query = {{"ps_args", "aux"}}};
}

std::vector<ProcessInfo> process_rows(const engine::ContainerTopResponse& top) {
  std::vector<ProcessInfo> out;
  if (!top.Processes) return out;
  // Where each field's cell is: pid, user, time, command.
  std::array<std::optional<std::size_t>, 4> at;
  if (top.Titles) {
    const auto& t = *top.Titles;
    at = {column_of(t, {"PID"}), column_of(t, {"USER", "UID"}), column_of(t, {"TIME"}), column_of(t, {"COMMAND", "CMD"})};
  } else {
    at = {0, 1, 2, 3};
  }
  for (const auto& row : *top.Processes) {
    bool fits = true;
    for (const auto& i : at)
      if (i && *i >= row.size()) fits = false;
    if (!fits) continue;
    auto cell = [&](std::size_t field) { return at[field] ? row[*at[field]] : std::string(); };
    out.push_back({cell(0), cell(1), cell(2), cell(3)});
  }
  return out;
}

void register_top_commands(dispatch::CommandTable& table) {
  table.add_task("container_top", dispatch::params<std::string>("containerId"),
                 [](state::AppState& app, std::string id) -> awaitable<Result<std::vector<ProcessInfo>>> {
                   auto client = co_await state::get_docker_client(app);
                   if (!client) co_return std::move(client.error());
                   try {
                     auto top = engine::read_model<engine::ContainerTopResponse>(
                         co_await client.value()->json(container_top_request(id)));
                     co_return process_rows(top);
                   } catch (const engine::EngineError& e) {
                     co_return AppError::other(fmt::format("Failed to get top processes: {}", e.what()));
                   }
                 });
}

}  // namespace commands
