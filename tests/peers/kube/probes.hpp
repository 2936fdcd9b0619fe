#pragma once
// Readiness probes, as a kubelet runs them: `exec` (a command in the container
// that exits 0) and `tcpSocket` (a connection to the pod's port that opens),
// with initialDelaySeconds (0), periodSeconds (10), timeoutSeconds (1),
// successThreshold (1) and failureThreshold (3). A running container without
// a probe is ready; one with a probe is ready from its first success until
// failureThreshold failures in a row.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "api.hpp"
#include "dockerd.hpp"

namespace kube {

class ReadinessProbes {
 public:
  // Whether the running container counts as ready now; probes it when its
  // period is due. `container` is its spec.
  boost::asio::awaitable<bool> ready(Dockerd& docker, const json& container, const std::string& container_id,
                                     const std::string& pod_ip);
  // How long until the container's next probe is due; none for a container without one.
  static std::optional<std::chrono::seconds> period(const json& container);
  // A container that went away.
  void forget(const std::string& container_id) { states_.erase(container_id); }
  // A container probed before this server stopped keeps the readiness it had: on a cluster the
  // kubelet runs on through an API server's restart, so a ready pod does not turn unready
  // because the server was away; its next probe is due at once.
  void keep(const std::string& container_id, bool ready);

 private:
  struct State {
    std::chrono::steady_clock::time_point seen{}, last{};
    bool ready = false;
    bool probed = false;
    int failures = 0, successes = 0;
  };
  std::map<std::string, State> states_;  // by container id
};

}  // namespace kube
