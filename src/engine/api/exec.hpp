#pragma once
// The exec endpoints: create a process in a running container, start it with
// its input and output on the connection, resize its terminal. Calls throw
// EngineError, as the client does.
#include "engine/models/exec.hpp"
#include "engine/request.hpp"
#include "engine/streams.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Client;
}

namespace engine::api {

Request create_exec_request(std::string_view container, const ExecCreateBody& body);
Request start_exec_request(std::string_view exec_id, bool tty);
// POST /exec/{id}/resize?h=..&w=.., no body.
Request resize_exec_request(std::string_view exec_id, std::uint16_t height, std::uint16_t width);

// The new exec's id; a reply without one is a protocol error.
boost::asio::awaitable<std::string> create_exec(Client& client, std::string container, ExecCreateBody body);
// The started process: its output comes in on the connection, its input goes
// out through write().
boost::asio::awaitable<std::shared_ptr<Hijacked>> start_exec(Client& client, std::string exec_id, bool tty);
// The output of a started exec, in frames or raw as the connection says.
OutputStream exec_output(std::shared_ptr<Hijacked> connection, bool tty);
boost::asio::awaitable<void> resize_exec(Client& client, std::string exec_id, std::uint16_t height, std::uint16_t width);

}  // namespace engine::api
