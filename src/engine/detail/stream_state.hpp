#pragma once
// What a ReplyStream or Hijacked holds: the connection and, for a reply, the
// parser that still has its body to deliver.
#include "engine/detail/connection.hpp"
#include "engine/detail/http.hpp"

#include <boost/asio/experimental/channel.hpp>

#include <memory>
#include <optional>

namespace engine::detail {

struct StreamState {
  std::shared_ptr<Connection> connection;
  std::unique_ptr<ReplyParser> parser;
  std::optional<std::chrono::milliseconds> idle_limit;  // longest wait for the next piece
  std::size_t taken = 0;                                // part of parser->body already handed out
};

struct HijackState {
  HijackState(std::shared_ptr<Connection> c, int status, std::optional<std::string> content_type)
      : connection(std::move(c)), status(status), content_type(std::move(content_type)),
        write_turn(connection->strand(), 1) {}
  std::shared_ptr<Connection> connection;
  int status;
  std::optional<std::string> content_type;
  // Holding its one slot is the turn to write: writers queue on async_send.
  asio::experimental::channel<void(error_code)> write_turn;
  bool input_closed = false;
};

}  // namespace engine::detail
