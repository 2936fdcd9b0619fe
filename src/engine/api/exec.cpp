/*
 * Runs a process inside a container in steps that depend on each other: create_exec yields the id
 * that start_exec and resize_exec need, and start_exec yields the connection that exec_output
 * wraps for reading. The same tty value should be used throughout, as it also takes part in
 * deciding how the output is split.
 */
#include "engine/api/exec.hpp"

#include "engine/client.hpp"
#include "engine/error.hpp"
#include "engine/target.hpp"

namespace engine::api {

using boost::asio::awaitable;

Request create_exec_request(std::string_view container, const ExecCreateBody& body) {
  return Request{.method = Method::post, .path = path({"containers", container, "exec"}), .body = json_codec::to_json(body)};
}

// Detach is false so that the engine keeps this connection attached to the process.
Request start_exec_request(std::string_view exec_id, bool tty) {
  return Request{.method = Method::post,
                 .path = path({"exec", exec_id, "start"}),
                 .body = json_codec::to_json(ExecStartBody{.Detach = false, .Tty = tty})};
}

Request resize_exec_request(std::string_view exec_id, std::uint16_t height, std::uint16_t width) {
  return Request{.method = Method::post,
                 .path = path({"exec", exec_id, "resize"}),
                 .query = {{"h", std::to_string(height)}, {"w", std::to_string(width)}}};
}

awaitable<std::string> create_exec(Client& client, std::string container, ExecCreateBody body) {
  auto reply = co_await client.json(create_exec_request(container, body));
  ExecCreateResponse created;
  // Only the decoding is inside the try: a malformed reply becomes an EngineError, while errors
  // from the request itself pass through unchanged.
  try {
    created = json_codec::from_json<ExecCreateResponse>(reply);
  } catch (const util::JsonError& e) {
    throw EngineError::protocol(e.what());
  }
  if (!created.Id || created.Id->empty()) throw EngineError::protocol("the exec reply names no Id");
  co_return *created.Id;
}

awaitable<std::shared_ptr<Hijacked>> start_exec(Client& client, std::string exec_id, bool tty) {
  co_return co_await client.hijack(start_exec_request(exec_id, tty));
}

OutputStream exec_output(std::shared_ptr<Hijacked> connection, bool tty) {
  // This is worked out before the connection is moved below, because the pointer is empty after
  // the move.
  bool framed = is_multiplexed(connection->content_type(), tty);
  return OutputStream(std::move(connection), framed);
}

awaitable<void> resize_exec(Client& client, std::string exec_id, std::uint16_t height, std::uint16_t width) {
  co_await client.request(resize_exec_request(exec_id, height, width));
}

}  // namespace engine::api
