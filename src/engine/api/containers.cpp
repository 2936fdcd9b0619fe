/*
 * Turns container operations into engine calls in two steps: a builder maps the arguments to
 * method, path, query and body without touching the network, and a coroutine sends that Request
 * through the Client. Operations with a result go through request_model, which decodes the reply
 * into the named type; the others await the request and drop its reply. The coroutines take their
 * arguments by value, so these stay alive in the coroutine frame while a call is suspended, but
 * the Client is a reference and must outlive the call.
 */
#include "engine/api/containers.hpp"

#include "engine/client.hpp"
#include "engine/model_reply.hpp"
#include "engine/target.hpp"

namespace engine::api {

namespace {

using boost::asio::awaitable;

// Shared start of the container actions: a POST with neither query nor body, to which callers add
// their own query afterwards.
Request container_post(std::string_view name, std::string_view action) {
  return Request{.method = Method::post, .path = path({"containers", name, action})};
}

// Tests whether a timeout is present, not its value: 0 is sent as t=0, while an absent one leaves
// "t" out and the engine's own stop timeout applies.
Request with_timeout(Request r, std::optional<std::int64_t> timeout) {
  if (timeout) r.query.emplace_back("t", std::to_string(*timeout));
  return r;
}

}  // namespace

// Slashes further in are kept, so "/web/db" becomes "web/db". A name that is empty or made of
// slashes alone gives an empty string; without the npos check, substr would throw for it.
std::string strip_leading_slashes(std::string_view name) {
  auto first = name.find_first_not_of('/');
  return first == std::string_view::npos ? std::string() : std::string(name.substr(first));
}

// Absent options and empty options build different requests. The first is the bare path; the
// second spells out all=false, size=false and an empty filter set. An unset limit is left out in
// both cases, as there is no number that stands for it here.
Request list_containers_request(const std::optional<ListContainersOptions>& options) {
  Request r{.path = "/containers/json"};
  if (!options) return r;
  r.query.emplace_back("all", query_flag(options->all.value_or(false)));
  if (options->limit) r.query.emplace_back("limit", std::to_string(*options->limit));
  r.query.emplace_back("size", query_flag(options->size.value_or(false)));
  auto filters = options->filters.value_or(std::map<std::string, std::vector<std::string>>{});
  r.query.emplace_back("filters", util::dump_json(json_codec::to_json(filters)));
  return r;
}

// The argument converts to an optional that holds a default record, so the defaults are written
// into the query rather than left to the engine.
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
  Request r{.method = Method::delete_, .path = path({"containers", name})};
  // Once options are given, the three flags are sent together, false ones included; an unset link
  // counts as false.
  if (options)
    r.query = {{"v", query_flag(options->v)},
               {"force", query_flag(options->force)},
               {"link", query_flag(options->link.value_or(false))}};
  return r;
}

Request rename_container_request(std::string_view name, std::string new_name) {
  Request r = container_post(name, "rename");
  r.query = {{"name", std::move(new_name)}};
  return r;
}

Request inspect_container_request(std::string_view name) { return Request{.path = path({"containers", name, "json"})}; }

// Name and platform travel in the query and the rest of the description in the JSON body. The name
// is sent even when empty, but the platform appears only when set.
Request create_container_request(const CreateContainerParams& params, const ContainerCreateBody& body) {
  Request r{.method = Method::post, .path = "/containers/create", .body = json_codec::to_json(body)};
  r.query = {{"name", params.name}};
  if (params.platform) r.query.emplace_back("platform", *params.platform);
  return r;
}

// The container is named in the query here, not in the path as for the other actions. Unset texts
// are sent as empty strings, and an unset pause becomes true, so the container is paused during
// the commit unless the caller passes false.
Request commit_container_request(std::string_view container, const CommitContainerParams& options) {
  Request r{.method = Method::post, .path = "/commit", .body = Json::object()};
  r.query = {{"container", std::string(container)},
             {"repo", options.repo.value_or("")},
             {"tag", options.tag.value_or("")},
             {"comment", options.comment.value_or("")},
             {"author", options.author.value_or("")},
             {"pause", query_flag(options.pause.value_or(true))}};
  return r;
}

Request container_top_request(std::string_view container) {
  return Request{.path = path({"containers", container, "top"}), .query = {{"ps_args", "aux"}}};
}

// With stream off the engine closes the reply after one reading. With one-shot off it takes a
// second sample first, which fills the previous CPU figures that a usage percentage is computed
// from.
Request container_stats_request(std::string_view id) {
  return Request{.path = path({"containers", id, "stats"}), .query = {{"stream", "false"}, {"one-shot", "false"}}};
}

Request prune_containers_request() { return Request{.method = Method::post, .path = "/containers/prune"}; }

awaitable<std::vector<ContainerSummary>> list_containers(Client& client, std::optional<ListContainersOptions> options) {
  auto list = co_await request_model<std::vector<ContainerSummary>>(client, list_containers_request(options));
  // Names are rewritten in place, and a container without a Names member is left alone. The
  // stripped text is built as a separate string before it is assigned, so the view into n is no
  // longer in use when n changes.
  for (auto& c : list)
    if (c.Names)
      for (auto& n : *c.Names) n = strip_leading_slashes(n);
  co_return list;
}

awaitable<std::vector<ContainerSummary>> list_running_containers(Client& client) {
  // This must hold a record: nullopt would take the branch of list_containers_request that sends
  // no query.
  std::optional<ListContainersOptions> running_only = ListContainersOptions{};
  co_return co_await list_containers(client, running_only);
}

awaitable<void> start_container(Client& client, std::string name) {
  co_await client.request(start_container_request(name));
}

awaitable<void> stop_container(Client& client, std::string name, std::optional<std::int64_t> timeout) {
  co_await client.request(stop_container_request(name, timeout));
}

awaitable<void> restart_container(Client& client, std::string name, std::optional<std::int64_t> timeout) {
  co_await client.request(restart_container_request(name, timeout));
}

awaitable<void> pause_container(Client& client, std::string name) {
  co_await client.request(pause_container_request(name));
}

awaitable<void> unpause_container(Client& client, std::string name) {
  co_await client.request(unpause_container_request(name));
}

awaitable<void> remove_container(Client& client, std::string name, std::optional<RemoveContainerOptions> options) {
  co_await client.request(remove_container_request(name, options));
}

awaitable<void> rename_container(Client& client, std::string name, std::string new_name) {
  co_await client.request(rename_container_request(name, std::move(new_name)));
}

awaitable<ContainerInspectResponse> inspect_container(Client& client, std::string name) {
  co_return co_await request_model<ContainerInspectResponse>(client, inspect_container_request(name));
}

awaitable<ContainerCreateResponse> create_container(Client& client, CreateContainerParams params,
                                                    ContainerCreateBody body) {
  co_return co_await request_model<ContainerCreateResponse>(client, create_container_request(params, body));
}

awaitable<IdResponse> commit_container(Client& client, std::string name, CommitContainerParams options) {
  co_return co_await request_model<IdResponse>(client, commit_container_request(name, options));
}

awaitable<ContainerTopResponse> container_top(Client& client, std::string id) {
  co_return co_await request_model<ContainerTopResponse>(client, container_top_request(id));
}

awaitable<ContainerStatsResponse> container_stats(Client& client, std::string id) {
  co_return co_await request_model<ContainerStatsResponse>(client, container_stats_request(id));
}

// Sends the same request as container_stats; the type given to request_model is what decides how
// much of the reply is decoded.
awaitable<ContainerStatsFigures> container_stats_figures(Client& client, std::string id) {
  co_return co_await request_model<ContainerStatsFigures>(client, container_stats_request(id));
}

awaitable<ContainersPruneResponse> prune_containers(Client& client) {
  co_return co_await request_model<ContainersPruneResponse>(client, prune_containers_request());
}

}  // namespace engine::api
