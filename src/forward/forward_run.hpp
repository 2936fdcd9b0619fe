#pragma once
// The run of one forward, on its own thread: connect and log in, listen on
// 127.0.0.1:PORT, prove the engine socket with a test channel, then carry
// each local connection through an SSH channel of its own to the socket on
// the host until a stop, the client's drop, or the end of the SSH session.
//
// Stages go to the status channel as they are reached (init, authenticating,
// authenticated, connecting, connected, forwarding) and into the client's
// status cell. A failure before forwarding is one ForwardError message and the
// end of the run. Once forwarding, nobody may be reading any more: a refused
// or slow channel of one connection is logged (and offered on the status
// channel without waiting) and the forward goes on serving.
#include "forward/forward_client.hpp"
#include "forward/settings.hpp"
#include "forward/ssh_host.hpp"
#include "forward/status_channel.hpp"

#include <cstdint>
#include <memory>

namespace forward {

struct ForwardRun {
  SshHost host;
  std::shared_ptr<StatusCell> status;
  std::uint16_t local_port = 0;
  ForwardSettings settings;
};

// The body of a forward's thread; returns when the forward has ended.
void start_forward(ForwardRun run, StatusSender status, ShutdownReceiver shutdown);

}  // namespace forward
