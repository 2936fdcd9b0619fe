/*
 * Binds container command names to engine endpoints. Most entries are thin adapters: the table
 * decodes the named parameters, the lambda moves them on, and with_engine runs the endpoint
 * function for the given application state. The two entries for the current container id differ,
 * as they only write and read a value kept in that state and call no endpoint.
 */
#include "commands/container.hpp"

#include "engine/api/containers.hpp"
#include "state/app_state.hpp"
#include "state/with_engine.hpp"

namespace commands {

// In each entry the types and names given to params line up by position with the lambda's
// parameters after AppState, which is not listed because callers do not supply it. Change both
// together. The quoted names are what callers send, so renaming one breaks them, whereas a lambda
// parameter can be renamed freely.
void register_container_commands(dispatch::CommandTable& table) {
  namespace api = engine::api;
  using boost::asio::awaitable;
  using dispatch::params;
  using dispatch::Result;
  using state::AppState;
  using state::with_engine;

  table.add_task("list_container", params<std::optional<api::ListContainersOptions>>("options"),
                 [](AppState& app, std::optional<api::ListContainersOptions> options) {
                   return with_engine(app, api::list_containers, std::move(options));
                 });
  table.add_task("start_container", params<std::string>("name"), [](AppState& app, std::string name) {
    return with_engine(app, api::start_container, std::move(name));
  });
  // The timeout stays optional all the way to the endpoint: a missing one is passed on as empty,
  // and no default is filled in here. restart_container does the same.
  table.add_task("stop_container", params<std::string, std::optional<std::int64_t>>("name", "timeout"),
                 [](AppState& app, std::string name, std::optional<std::int64_t> timeout) {
                   return with_engine(app, api::stop_container, std::move(name), timeout);
                 });
  table.add_task("restart_container", params<std::string, std::optional<std::int64_t>>("name", "timeout"),
                 [](AppState& app, std::string name, std::optional<std::int64_t> timeout) {
                   return with_engine(app, api::restart_container, std::move(name), timeout);
                 });
  table.add_task("pause_container", params<std::string>("name"), [](AppState& app, std::string name) {
    return with_engine(app, api::pause_container, std::move(name));
  });
  table.add_task("unpause_container", params<std::string>("name"), [](AppState& app, std::string name) {
    return with_engine(app, api::unpause_container, std::move(name));
  });
  table.add_task("remove_container", params<std::string, std::optional<api::RemoveContainerOptions>>("name", "options"),
                 [](AppState& app, std::string name, std::optional<api::RemoveContainerOptions> options) {
                   return with_engine(app, api::remove_container, std::move(name), std::move(options));
                 });
  // Two strings of the same type: swapping them would still compile but rename the wrong way
  // round, so the order must stay current name, then new name.
  table.add_task("rename_container", params<std::string, std::string>("name", "newName"),
                 [](AppState& app, std::string name, std::string new_name) {
                   return with_engine(app, api::rename_container, std::move(name), std::move(new_name));
                 });
  table.add_task("inspect_container_config", params<std::string>("name"), [](AppState& app, std::string name) {
    return with_engine(app, api::inspect_container, std::move(name));
  });
  // Takes two separate objects: "params" goes to the endpoint as its first argument and "config"
  // as the container body.
  table.add_task("create_container",
                 params<api::CreateContainerParams, engine::ContainerCreateBody>("params", "config"),
                 [](AppState& app, api::CreateContainerParams p, engine::ContainerCreateBody config) {
                   return with_engine(app, api::create_container, std::move(p), std::move(config));
                 });
  table.add_task("commit_container", params<std::string, api::CommitContainerParams>("name", "options"),
                 [](AppState& app, std::string name, api::CommitContainerParams options) {
                   return with_engine(app, api::commit_container, std::move(name), std::move(options));
                 });

  // Written as a coroutine because the state setter's outcome has to be awaited and then replaced
  // by an empty success. The id is stored as given; no engine call checks here that such a
  // container exists.
  table.add_task("set_current_container_id", params<std::string>("id"),
                 [](AppState& app, std::string id) -> awaitable<Result<void>> {
                   co_await state::set_current_container_id_value(app, std::move(id));
                   co_return Result<void>{};
                 });
  table.add_task("get_current_container_id", params<>(), [](AppState& app) {
    return state::get_current_container_id_value(app);
  });
}

}  // namespace commands
