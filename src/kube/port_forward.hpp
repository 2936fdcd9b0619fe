#pragma once
// Ports of a pod reached through the server: one WebSocket carries, per port
// asked for, a data channel and an error channel, each opened by the server
// with the port number as two bytes.
#include "kube/client.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kube {

struct PortMessage {
  std::size_t port_index = 0;  // into the ports asked for
  bool error = false;          // the error channel: the server's text of why the port failed
  std::string bytes;
};

class PortForward {
 public:
  PortForward(std::unique_ptr<ChannelSocket> socket, std::vector<std::uint16_t> ports);
  ~PortForward();

  const std::vector<std::uint16_t>& ports() const { return ports_; }
  // The next data or error text from the pod; nothing once the server closed
  // (or close() was called). Throws KubeError::service when the connection
  // breaks or the server names another port than the one asked for.
  boost::asio::awaitable<std::optional<PortMessage>> next();
  // Bytes to the pod's port `port_index`.
  boost::asio::awaitable<void> write(std::size_t port_index, std::string_view bytes);
  // From any thread of the runtime.
  void close();

 private:
  std::unique_ptr<ChannelSocket> socket_;
  std::vector<std::uint16_t> ports_;
  std::vector<bool> opened_;  // per channel: its first message (the port) was seen
};

// Throws KubeError: request for a bad name or no ports, upgrade when the
// server refuses.
boost::asio::awaitable<std::unique_ptr<PortForward>> port_forward(Client& client, std::string ns, std::string pod,
                                                                  std::vector<std::uint16_t> ports);

// One local connection carried to `port` of the pod over a WebSocket of its
// own, until either side ends; the local socket is closed at the end. Returns
// the server's error text for the port ("… connect: connection refused"), if
// it sent one. Throws KubeError when the forward cannot be opened.
boost::asio::awaitable<std::optional<std::string>> forward_connection(std::shared_ptr<Client> client, std::string ns,
                                                                      std::string pod, std::uint16_t port,
                                                                      boost::asio::ip::tcp::socket local);

}  // namespace kube
