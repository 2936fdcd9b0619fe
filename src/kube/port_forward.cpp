#include "kube/port_forward.hpp"

#include "kube/error.hpp"
#include "kube/resource.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace kube {

namespace asio = boost::asio;
using error_code = boost::system::error_code;
using namespace asio::experimental::awaitable_operators;

namespace {
const Kind kPods{"", "v1", "pods", true};
constexpr auto nothrow = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kPiece = 32 * 1024;
}  // namespace

PortForward::PortForward(std::unique_ptr<ChannelSocket> socket, std::vector<std::uint16_t> ports)
    : socket_(std::move(socket)), ports_(std::move(ports)), opened_(ports_.size() * 2, false) {}

PortForward::~PortForward() { close(); }

asio::awaitable<std::optional<PortMessage>> PortForward::next() {
  std::optional<PortMessage> out;
  bool ended = false;
  while (!out && !ended) {
    auto message = co_await socket_->read();
    if (!message) {
      ended = true;
    } else if (message->channel < opened_.size()) {
      std::size_t channel = message->channel;
      std::string_view data = message->data;
      if (!opened_[channel]) {
        // The channel's first bytes name its port.
        if (data.size() < 2) throw KubeError::service("the port-forward stream opened a channel without its port");
        auto port = static_cast<std::uint16_t>(static_cast<unsigned char>(data[0]) |
                                               (static_cast<unsigned char>(data[1]) << 8));
        if (port != ports_[channel / 2])
          throw KubeError::service(fmt::format("the port-forward stream answered port {} for port {}", port, ports_[channel / 2]));
        opened_[channel] = true;
        data.remove_prefix(2);
      }
      if (!data.empty()) out = PortMessage{channel / 2, channel % 2 == 1, std::string(data)};
    }
  }
  co_return out;
}

asio::awaitable<void> PortForward::write(std::size_t port_index, std::string_view bytes) {
  if (port_index >= ports_.size()) throw KubeError::request(fmt::format("no forwarded port {}", port_index));
  if (bytes.empty()) co_return;
  co_await socket_->write(static_cast<std::uint8_t>(port_index * 2), bytes);
}

void PortForward::close() {
  if (socket_) socket_->close();
}

asio::awaitable<std::unique_ptr<PortForward>> port_forward(Client& client, std::string ns, std::string pod,
                                                           std::vector<std::uint16_t> ports) {
  if (ports.empty()) throw KubeError::request("at least one port to forward is required");
  // Channel numbers are one byte, two per port.
  if (ports.size() > 127) throw KubeError::request("at most 127 ports can be forwarded at once");
  std::string list;
  for (auto p : ports) {
    if (p == 0) throw KubeError::request("port 0 cannot be forwarded");
    list.append(list.empty() ? "" : ",").append(std::to_string(p));
  }
  Request r{.method = Method::get, .path = object_path(kPods, Scope::in(ns), pod) + "/portforward"};
  r.query.emplace_back("ports", list);
  auto socket = co_await client.websocket(std::move(r), kPortForwardProtocols);
  co_return std::make_unique<PortForward>(std::move(socket), std::move(ports));
}

asio::awaitable<std::optional<std::string>> forward_connection(std::shared_ptr<Client> client, std::string ns,
                                                               std::string pod, std::uint16_t port,
                                                               asio::ip::tcp::socket local) {
  std::vector<std::uint16_t> one{port};
  std::unique_ptr<PortForward> forward;
  try {
    forward = co_await port_forward(*client, std::move(ns), std::move(pod), std::move(one));
  } catch (...) {
    error_code ignored;
    local.close(ignored);
    throw;
  }
  std::optional<std::string> failure;
  auto& fw = *forward;
  // Pod to local: ends when the server closes; an error text ends it too.
  auto inbound = [&]() -> asio::awaitable<void> {
    bool done = false;
    while (!done) {
      auto message = co_await fw.next();
      if (!message) {
        done = true;
      } else if (message->error) {
        failure = failure.value_or("") + message->bytes;
        done = true;
      } else {
        auto [ec, n] = co_await asio::async_write(local, asio::buffer(message->bytes), nothrow);
        if (ec) done = true;
      }
    }
    error_code ignored;
    local.close(ignored);  // ends the other direction's read at once
  };
  // Local to pod: ends when the local side stops sending.
  auto outbound = [&]() -> asio::awaitable<void> {
    std::string piece(kPiece, '\0');
    bool done = false;
    while (!done) {
      auto [ec, n] = co_await local.async_read_some(asio::buffer(piece), nothrow);
      if (ec) done = true;
      else co_await fw.write(0, std::string_view(piece.data(), n));
    }
    fw.close();  // ends the other direction's read at once
  };
  std::exception_ptr broken;
  try {
    // Whichever side ends first ends the pair: v4 has no way to half-close.
    co_await (inbound() || outbound());
  } catch (const KubeError&) {
    broken = std::current_exception();
  }
  fw.close();
  error_code ignored;
  local.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  local.close(ignored);
  if (broken && !failure) std::rethrow_exception(broken);
  co_return failure;
}

}  // namespace kube
