#pragma once
// One SSH host's forward as its caller keeps it: the host, the loopback port
// the forward listens on, the last stage it reached, and the sender that
// stops it. The forward itself runs on a thread of its own (forward_run.hpp);
// dropping the client, or starting it again, ends the forward it had.
#include "forward/forward_error.hpp"
#include "forward/settings.hpp"
#include "forward/ssh_host.hpp"
#include "forward/status_channel.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>

namespace forward {

// The stage a forward reached, written by its thread, read without waiting.
class StatusCell {
 public:
  void record(ForwardStatus status) {
    std::unique_lock lock(mutex_);
    status_ = status;
  }
  // None while the forward is writing it.
  std::optional<ForwardStatus> try_read() const {
    std::shared_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return status_;
  }

 private:
  mutable std::shared_mutex mutex_;
  ForwardStatus status_ = ForwardStatus::init;
};

struct ForwardClientError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ForwardClient {
 public:
  ForwardClient(SshHost config, std::uint16_t local_port)
      : config_(std::move(config)), status_(std::make_shared<StatusCell>()), local_port_(local_port) {}

  const SshHost& config() const { return config_; }
  std::uint16_t local_port() const { return local_port_; }
  // "http://127.0.0.1:PORT": where the remote engine answers.
  std::string local_endpoint() const;
  // Throws ForwardClientError ("Failed to acquire lock: …") while the forward writes it.
  ForwardStatus current_status() const;

  // Starts a forward on a thread of its own and returns its status channel's
  // receiver at once. A forward started earlier for this client ends.
  StatusReceiver start();
  // Asks the forward to end without waiting for it; throws
  // ForwardClientError "Forward is not running" when none was started or it
  // was stopped already.
  void stop_forward();

 private:
  SshHost config_;
  std::shared_ptr<StatusCell> status_;
  std::uint16_t local_port_;
  std::optional<ShutdownSender> shutdown_;
};

// A free port from 30000 to 65534 (TCP and UDP, IPv6 and IPv4 wildcard
// probes), at most 100 draws; throws ForwardClientError "No free port found".
ForwardClient select_local_port(SshHost config);

// Whether nothing listens on or is bound to the port, by the four probes.
bool port_is_free(std::uint16_t port);

}  // namespace forward
