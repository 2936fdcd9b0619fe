#pragma once
// The public tunnels of container ports and the file they are saved in, under
// one lock.
#include "state/connection_records.hpp"
#include "state/locked.hpp"
#include "util/oneshot.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace state {

struct TunnelEntry {
  std::string container_id;
  std::string host_ip;  // as the page gave it: "" and "0.0.0.0" are two tunnels
  std::uint16_t host_port = 0;
  std::uint16_t container_port = 0;
  std::string url;  // empty until the tunnel client has reported it
  std::optional<std::uint32_t> pid;
  std::string cloudflared_executable;
  DockerClient docker_client;
  // Started by this run (a watcher owns the process), not taken over at start-up.
  bool watched = false;
  std::optional<util::OneshotSender> stop_signal;
};

struct TunnelMaps {
  // "{containerId}:{hostIp}:{hostPort}" → the tunnel.
  TextMap<TunnelEntry> by_key;
  // The "tunnels.json" every save writes; set once at start-up.
  std::optional<std::filesystem::path> store_file;
};
class Tunnels : public util::Mutex<TunnelMaps> {};

}  // namespace state
