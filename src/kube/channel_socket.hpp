#pragma once
// A WebSocket to the cluster's server that speaks one of its channel
// protocols: every binary message is one channel byte and that channel's
// data. Exec, attach and port-forward run over it.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kube {

struct ChannelMessage {
  std::uint8_t channel = 0;
  std::string data;
};

class ChannelSocket {
 public:
  struct Impl;
  explicit ChannelSocket(std::shared_ptr<Impl> impl);
  ~ChannelSocket();
  ChannelSocket(const ChannelSocket&) = delete;
  ChannelSocket& operator=(const ChannelSocket&) = delete;

  // The protocol the server chose among those offered.
  const std::string& protocol() const;
  // The next message with data; nothing once the server closed or close()
  // was called. A connection that breaks throws KubeError::service.
  boost::asio::awaitable<std::optional<ChannelMessage>> read();
  // Writes from several tasks go out one message at a time. Throws
  // KubeError::service when the socket is gone.
  boost::asio::awaitable<void> write(std::uint8_t channel, std::string_view data);
  // From any thread of the runtime: the connection is dropped, a pending read
  // returns nothing.
  void close();

 private:
  std::shared_ptr<Impl> impl_;
};

// The channel protocols a Kubernetes server speaks for exec and attach, newest
// first: v5 adds a channel to close standard input.
inline const std::vector<std::string> kExecProtocols = {"v5.channel.k8s.io", "v4.channel.k8s.io"};
inline const std::vector<std::string> kPortForwardProtocols = {"v4.channel.k8s.io"};

}  // namespace kube
