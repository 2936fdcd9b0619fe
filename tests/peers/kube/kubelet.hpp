#pragma once
// The node side of the stand-in cluster. It schedules pods onto the nodes and
// runs the containers of pods whose image the private dockerd holds, each pod
// on a task of its own (one pod's grace period stalls no other): status as a
// kubelet writes it (waiting reasons, restarts with back-off, terminated
// reasons, readiness, IPs, the node's address), a changed image restarts its
// container, graceful deletion, Events counted as a kubelet counts them. What
// it knows of the containers is saved with the objects and taken back at a
// restart; containers of this server whose pod is gone are removed. Without a
// dockerd it only schedules.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "api.hpp"
#include "dockerd.hpp"
#include "probes.hpp"

namespace kube {

struct ContainerRun {
  std::string id;           // the current docker container, "" before the first start
  std::string previous_id;  // the one before the last restart (logs with previous=true)
  std::string image;        // what `id` was made from: another image in the spec restarts it
  int restarts = 0;
  int backoff_seconds = 0;
  std::chrono::steady_clock::time_point retry_at{};  // a crashed container starts again then
  bool pull_failed = false;
  int pull_backoff_seconds = 0;
  std::chrono::steady_clock::time_point pull_retry_at{};  // the next pull of an image that was missing
  bool pull_backoff_told = false;
  std::string last_error;  // the engine's refusal to make it
  json last_terminated;    // lastState.terminated

  json to_json() const;
  static ContainerRun from_json(const json& j);
};

struct PodRun {
  std::string ns, name, uid, node;
  std::map<std::string, ContainerRun> containers;
};

class Kubelet {
 public:
  // `instance` labels this server's containers, so servers sharing a dockerd keep to their own.
  Kubelet(Api& api, std::shared_ptr<Dockerd> docker, std::string instance);
  // Takes back what a save wrote, before start().
  void load(const json& saved);
  json save() const;
  void start();
  // Called for every write of a pod (and of anything else: ignored).
  void changed(const Kind& k, const Stored& s);
  // The docker container behind a pod's container (previous: the one before the last restart).
  std::string container_id(const std::string& uid, const std::string& container, bool previous) const;
  // Whether containers of this pod run here, so that its deletion waits for them to stop.
  bool runs(const std::string& uid) const;
  std::shared_ptr<Dockerd> docker() const { return docker_; }
  // Records an Event about an object, raising the count of a repeated one.
  void event(const json& object, const std::string& type, const std::string& reason, const std::string& message,
             const std::string& component, const std::string& field_path = "");

 private:
  struct Worker;
  void wake(const std::string& key);
  // Probe states of a pod it ran before the server stopped, from the status it wrote then.
  void keep_readiness(const PodRun& run);
  boost::asio::awaitable<void> run_pod(std::shared_ptr<Worker> w);
  // One look at a pod; false once there is nothing more to do for it.
  boost::asio::awaitable<bool> sync(Worker& w);
  struct Outcome {
    json status;  // the container's entry of status.containerStatuses
    bool running = false, waiting = false, done = false, failed = false, started = false;
    bool ready = true;  // false while its readiness probe does not pass
    std::string pod_ip;
  };
  boost::asio::awaitable<Outcome> sync_container(Worker& w, const json& pod, const json& container);
  boost::asio::awaitable<void> stop_and_remove(PodRun run, int grace);
  boost::asio::awaitable<bool> image_present(const std::string& image);
  boost::asio::awaitable<void> follow_engine();
  boost::asio::awaitable<void> sweep();
  std::string schedule(const json& pod);
  std::string node_address(const std::string& node) const;

  Api& api_;
  std::shared_ptr<Dockerd> docker_;
  std::string instance_;
  std::map<std::string, PodRun> runs_;                     // by pod uid
  std::map<std::string, std::shared_ptr<Worker>> workers_;  // by "ns/name"
  bool started_ = false;
  bool engine_followed_ = false;  // the engine's event feed is open: a resync now and then is enough
  bool own_write_ = false;        // the kubelet's own status write is going on
  std::size_t next_node_ = 0;
  ReadinessProbes probes_;
};

}  // namespace kube
