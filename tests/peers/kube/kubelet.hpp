#pragma once
// The node side of the stand-in cluster, on one controller loop: it schedules
// pods onto the agents, runs the containers of pods whose image the private
// dockerd holds (status as a kubelet writes it: waiting reasons, restarts with
// back-off, terminated reasons, readiness, IPs), finishes graceful deletions and
// records Events. Without a dockerd it only schedules.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "api.hpp"

namespace engine {
class Client;
}

namespace kube {

struct ContainerRun {
  std::string id;           // the current docker container, "" before the first start
  std::string previous_id;  // the one before the last restart (logs with previous=true)
  int restarts = 0;
  std::chrono::steady_clock::time_point retry_at{};
  int backoff_seconds = 0;
  bool pull_failed = false;
  json last_terminated;  // lastState.terminated
};

struct PodRun {
  std::string ns, name, uid, node;
  std::map<std::string, ContainerRun> containers;
};

class Kubelet {
 public:
  Kubelet(Api& api, std::shared_ptr<engine::Client> docker);
  void start();
  // Called for every write of a pod (and of anything else: ignored).
  void changed(const Kind& k, const Stored& s);
  // The docker container behind a pod's container (previous: the one before the last restart).
  std::string container_id(const std::string& uid, const std::string& container, bool previous) const;
  std::shared_ptr<engine::Client> docker() const { return docker_; }
  // Records an Event about an object, raising the count of a repeated one.
  void event(const json& object, const std::string& type, const std::string& reason, const std::string& message,
             const std::string& component, const std::string& field_path = "");

 private:
  boost::asio::awaitable<void> loop();
  boost::asio::awaitable<void> reconcile(const std::string& key);
  boost::asio::awaitable<bool> image_present(const std::string& image);
  std::string schedule(json& pod);

  Api& api_;
  std::shared_ptr<engine::Client> docker_;
  std::map<std::string, PodRun> pods_;  // by uid
  std::set<std::string> dirty_;         // "ns/name" of pods to look at
  std::unique_ptr<boost::asio::steady_timer> wake_;
  std::size_t next_node_ = 0;
};

}  // namespace kube
