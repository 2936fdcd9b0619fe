/*
 * Starts, uses and removes short-lived engine containers that mount one volume, and passes
 * progress messages to a channel. A helper goes through create_helper_container, then
 * run_in_helper while it is still running, then remove_helper_container, tied together by the
 * container id that the first returns. Nothing is remembered here between calls, so the caller has
 * to hold the id or name until removal. Engine errors travel as exceptions, except during removal,
 * which swallows them.
 */
#include "services/backup_helpers.hpp"

#include "engine/api/containers.hpp"
#include "engine/api/exec.hpp"
#include "engine/api/images.hpp"
#include "engine/client.hpp"
#include "engine/models/common.hpp"

#include <fmt/format.h>

#include <random>

namespace services::backup {

namespace asio = boost::asio;
using asio::awaitable;
using engine::EngineError;

// The JSON conversion sits inside the try too, so a message that fails to encode is dropped just
// like one that fails to send. A null channel means there is nobody to tell.
void send_progress(const dispatch::ChannelPtr& channel, const BackupProgress& message) {
  if (!channel) return;
  try {
    channel->send(json_codec::to_json(message));
  } catch (const std::exception&) {
    // A page that has gone does not stop the run.
  }
}

void send_stage(const dispatch::ChannelPtr& channel, std::string name, std::uint32_t current, std::uint32_t total) {
  send_progress(channel, BackupProgress{ProgressStage{std::move(name), current, total}});
}

dispatch::AppError engine_failure(const EngineError& error) {
  return dispatch::AppError::docker_api_error(dispatch::WrappedError::of(error, error.what()));
}

util::Json helper_create_body(std::string_view volume, std::string_view mode, const std::vector<std::string>& command) {
  util::Json body = util::Json::object();
  body["Image"] = kHelperImage;
  body["Cmd"] = command;
  body["Labels"] = util::Json::object({{std::string(kHelperLabel), "true"}});
  // Volume "db" with mode "ro" gives the bind "db:/data:ro". AutoRemove makes the engine delete
  // the container once it exits, so a helper can vanish before its removal is asked for.
  body["HostConfig"] = util::Json::object(
      {{"Binds", util::Json::array({fmt::format("{}:{}:{}", volume, kHelperMount, mode)})}, {"AutoRemove", true}});
  return body;
}

std::string helper_name() {
  std::random_device device;
  // Two 32-bit draws form one 64-bit seed. The cast must precede the shift, as shifting a 32-bit
  // value by 32 is undefined.
  std::mt19937_64 random(((std::uint64_t)device() << 32) ^ device());
  std::uint64_t hi = random(), lo = random();
  // Low bits 0xabcd become 0x4bcd, so the third group prints "4bcd"; on the next line a top 0xffff
  // becomes 0xbfff.
  hi = (hi & 0xffffffffffff0fffull) | 0x0000000000004000ull;  // version 4
  lo = (lo & 0x3fffffffffffffffull) | 0x8000000000000000ull;  // variant 10
  return fmt::format("tarnowick-backup-{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", hi >> 32, (hi >> 16) & 0xffff, hi & 0xffff,
                     lo >> 48, lo & 0xffffffffffffull);
}

awaitable<std::string> create_helper_container(engine::Client& client, std::string volume, std::string mode,
                                               std::vector<std::string> command, bool remove_unstarted,
                                               std::function<void(const std::string&)> created) {
  std::string name = helper_name();
  // Known by its name before the engine answers: a run dropped while the create is on its
  // way can still remove what the engine made.
  if (created) created(name);
  engine::Request create{.method = engine::Method::post,
                         .path = "/containers/create",
                         .query = {{"name", name}},
                         .body = helper_create_body(volume, mode, command)};
  auto reply = co_await client.json(std::move(create));
  if (!reply.is_object() || !reply.contains("Id") || !reply["Id"].is_string())
    throw EngineError::protocol("the create reply names no container Id");
  std::string id = reply["Id"].get<std::string>();
  if (created) created(id);
  std::optional<EngineError> start_failed;
  try {
    co_await client.request(engine::api::start_container_request(id));
  } catch (const EngineError& e) {
    // A catch handler cannot co_await, so the error is copied out and the cleanup runs after the
    // handler.
    start_failed = e;
  }
  if (start_failed) {
    if (remove_unstarted) co_await remove_helper_container(client, id);
    throw *start_failed;
  }
  co_return id;
}

awaitable<void> remove_helper_container(engine::Client& client, std::string id) {
  try {
    // A failed stop does not end the removal: the forced delete below is still tried, and it also
    // takes a container that is running.
    co_await client.request(engine::api::stop_container_request(id, 1));
  } catch (const EngineError&) {
  }
  try {
    engine::Request remove{.method = engine::Method::delete_,
                           .path = engine::path({"containers", id}),
                           .query = {{"v", "false"}, {"force", "true"}, {"link", "false"}}};
    co_await client.request(std::move(remove));
  } catch (const EngineError&) {
    // AutoRemove has usually deleted it already.
  }
}

awaitable<void> run_in_helper(engine::Client& client, std::string id, std::vector<std::string> command) {
  engine::ExecCreateBody body;
  body.AttachStdout = true;
  body.AttachStderr = true;
  body.Cmd = std::move(command);
  auto exec_id = co_await engine::api::create_exec(client, id, std::move(body));
  auto connection = co_await engine::api::start_exec(client, exec_id, false);
  auto output = engine::api::exec_output(connection, false);
  // The output ends when the process does.
  while (co_await output.next()) {
  }
  // Asked only after the output has ended, because a running exec has no integer ExitCode yet and
  // the check below throws only for an integer other than 0.
  engine::Request ask{.path = engine::path({"exec", exec_id, "json"})};
  auto inspect = co_await client.json(std::move(ask));
  if (inspect.is_object() && inspect.contains("ExitCode") && inspect["ExitCode"].is_number_integer() &&
      inspect["ExitCode"].get<std::int64_t>() != 0)
    throw EngineError::stream_item(fmt::format("the helper's command failed with exit code {}",
                                               inspect["ExitCode"].get<std::int64_t>()));
}

}  // namespace services::backup
