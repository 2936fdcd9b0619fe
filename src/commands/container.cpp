#include "commands/container.hpp"

#include "engine/target.hpp"
#include "state/app_state.hpp"

// In the coroutines of these modules the arguments of a co_await are named
// values or function results, never braced temporaries or lambdas: GCC 12
// copies such temporaries bytewise, which breaks the strings inside them.

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::Result;
using engine::Method;
using engine::Request;

std::string flag(bool value) { return value ? "true" : "false"; }

Request container_post(std::string_view name, std::string_view action) {
  return Request{.method = Method::post, .path = engine::path({"containers", name, action})};
}

Request with_timeout(Request r, std::optional<std::int64_t> timeout) {
  if (timeout) r.query.emplace_back("t", std::to_string(*timeout));
  return r;
}

awaitable<Result<std::vector<engine::ContainerSummary>>> list_container(const state::AppState& app,
                                                                       std::optional<ListContainersOptions> options) {
  auto client = co_await state::get_docker_client(app);
  if (!client) co_return std::move(client.error());
  try {
    co_return co_await list_containers(*client.value(), options);
  } catch (const engine::EngineError& e) {
    co_return state::docker_api_error(e);
  }
}

}  // namespace

awaitable<Result<void>> request_only(const state::AppState& app, Request request) {
  auto client = co_await state::get_docker_client(app);
  if (!client) co_return std::move(client.error());
  try {
    co_await client.value()->request(std::move(request));
  } catch (const engine::EngineError& e) {
    co_return state::docker_api_error(e);
  }
  co_return Result<void>{};
}

std::string strip_leading_slashes(std::string_view name) {
  auto first = name.find_first_not_of('/');
  return first == std::string_view::npos ? std::string() : std::string(name.substr(first));
}

Request list_containers_request(const std::optional<ListContainersOptions>& options) {
  Request r{.path = "/containers/json"};
  if (!options) return r;
  r.query.emplace_back("all", flag(options->all.value_or(false)));
  if (options->limit) r.query.emplace_back("limit", std::to_string(*options->limit));
  r.query.emplace_back("size", flag(options->size.value_or(false)));
  auto filters = options->filters.value_or(std::map<std::string, std::vector<std::string>>{});
  r.query.emplace_back("filters", util::dump_json(json_codec::to_json(filters)));
  return r;
}

Request running_containers_request() { return list_containers_request(ListContainersOptions{}); }

Request start_container_request(std::string_view name) { return container_post(name, "start"); }

Request stop_container_request(std::string_view name, std::optional<std::int64_t> timeout) {
  return with_timeout(container_post(name, "stop"), timeout);
}

Request restart_container_request(std::string_view name, std::optional<std::int64_t> timeout) {
  return with_timeout(container_post(name, "restart"), timeout);
}

Request pause_container_request(std::string_view name) { return container_post(name, "pause"); }

Request unpause_container_request(std::string_view name) { return container_post(name, "unpause"); }

Request remove_container_request(std::string_view name, const std::optional<RemoveContainerOptions>& options) {
  Request r{.method = Method::delete_, .path = engine::path({"containers", name})};
  if (options)
    r.query = {{"v", flag(options->v)}, {"force", flag(options->force)}, {"link", flag(options->link.value_or(false))}};
  return r;
}

Request rename_container_request(std::string_view name, std::string new_name) {
  Request r = container_post(name, "rename");
  r.query = {{"name", std::move(new_name)}};
  return r;
}

Request inspect_container_request(std::string_view name) {
  return Request{.path = engine::path({"containers", name, "json"})};
}

Request create_container_request(const CreateContainerParams& params, const engine::ContainerCreateBody& body) {
  Request r{.method = Method::post, .path = "/containers/create", .body = json_codec::to_json(body)};
  r.query = {{"name", params.name}};
  if (params.platform) r.query.emplace_back("platform", *params.platform);
  return r;
}

Request commit_container_request(std::string_view container, const CommitContainerParams& options) {
  Request r{.method = Method::post, .path = "/commit", .body = engine::Json::object()};
  r.query = {{"container", std::string(container)},
             {"repo", options.repo.value_or("")},
             {"tag", options.tag.value_or("")},
             {"comment", options.comment.value_or("")},
             {"author", options.author.value_or("")},
             {"pause", flag(options.pause.value_or(true))}};
  return r;
}

awaitable<std::vector<engine::ContainerSummary>> list_containers(engine::Client& client,
                                                                 std::optional<ListContainersOptions> options) {
  auto list = engine::read_model<std::vector<engine::ContainerSummary>>(
      co_await client.json(list_containers_request(options)));
  for (auto& c : list)
    if (c.Names)
      for (auto& n : *c.Names) n = strip_leading_slashes(n);
  co_return list;
}

awaitable<engine::ContainerInspectResponse> inspect_container(engine::Client& client, std::string name) {
  co_return engine::read_model<engine::ContainerInspectResponse>(co_await client.json(inspect_container_request(name)));
}

awaitable<engine::ContainerCreateResponse> create_container(engine::Client& client, CreateContainerParams params,
                                                            engine::ContainerCreateBody body) {
  auto reply =
      engine::read_model<engine::ContainerCreateResponse>(co_await client.json(create_container_request(params, body)));
  if (!reply.Id) throw engine::EngineError::protocol("the create reply names no container Id");
  co_return reply;
}

void register_container_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;

  table.add_task("list_container", params<std::optional<ListContainersOptions>>("options"),
                 [](AppState& app, std::optional<ListContainersOptions> options) {
                   return list_container(app, std::move(options));
                 });
  // The commands that answer null after one request.
  table.add_task("start_container", params<std::string>("name"),
                 [](AppState& app, std::string name) { return request_only(app, start_container_request(name)); });
  table.add_task("stop_container", params<std::string, std::optional<std::int64_t>>("name", "timeout"),
                 [](AppState& app, std::string name, std::optional<std::int64_t> timeout) {
                   return request_only(app, stop_container_request(name, timeout));
                 });
  table.add_task("restart_container", params<std::string, std::optional<std::int64_t>>("name", "timeout"),
                 [](AppState& app, std::string name, std::optional<std::int64_t> timeout) {
                   return request_only(app, restart_container_request(name, timeout));
                 });
  table.add_task("pause_container", params<std::string>("name"),
                 [](AppState& app, std::string name) { return request_only(app, pause_container_request(name)); });
  table.add_task("unpause_container", params<std::string>("name"),
                 [](AppState& app, std::string name) { return request_only(app, unpause_container_request(name)); });
  table.add_task("remove_container", params<std::string, std::optional<RemoveContainerOptions>>("name", "options"),
                 [](AppState& app, std::string name, std::optional<RemoveContainerOptions> options) {
                   return request_only(app, remove_container_request(name, options));
                 });
  table.add_task("rename_container", params<std::string, std::string>("name", "newName"),
                 [](AppState& app, std::string name, std::string new_name) {
                   return request_only(app, rename_container_request(name, std::move(new_name)));
                 });

  table.add_task("inspect_container_config", params<std::string>("name"), [](AppState& app, std::string name) {
    return request_model<engine::ContainerInspectResponse>(app, inspect_container_request(name));
  });
  table.add_task("create_container", params<CreateContainerParams, engine::ContainerCreateBody>("params", "config"),
                 [](AppState& app, CreateContainerParams p, engine::ContainerCreateBody config) {
                   return request_model<engine::ContainerCreateResponse>(app, create_container_request(p, config));
                 });
  table.add_task("commit_container", params<std::string, CommitContainerParams>("name", "options"),
                 [](AppState& app, std::string name, CommitContainerParams options) {
                   return request_model<engine::IdResponse>(app, commit_container_request(name, options));
                 });
}

}  // namespace commands
