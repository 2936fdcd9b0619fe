#pragma once
// The terminal sessions of containers and of pods, each subsystem's maps
// under one lock of its own.
#include "state/locked.hpp"
#include "state/pending_types.hpp"
#include "state/terminal_session.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>

namespace state {

struct ContainerTerminalMaps {
  // Session id → the shared session handle (the type pod terminals use too).
  TextMap<std::shared_ptr<TerminalSession>> sessions;
  // Container or session id → the engine's exec id.
  TextMap<std::string> exec_ids;
};
class ContainerTerminals : public util::Mutex<ContainerTerminalMaps> {};

struct PodTerminalMaps {
  // Session id → the shared session handle.
  TextMap<std::shared_ptr<TerminalSession>> sessions;
  // Session id → the session's record.
  TextMap<PodTerminalSession> records;
  // Session id → the pod it runs in.
  TextMap<std::string> pod_names;
  // Session id → the cluster of that pod.
  TextMap<std::string> cluster_ids;
};
class PodTerminals : public util::Mutex<PodTerminalMaps> {
 public:
  // Takes the session out of every map at once; an unknown id is no error.
  boost::asio::awaitable<void> forget(std::string session_id);
};

}  // namespace state
