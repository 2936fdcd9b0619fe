#pragma once
// The public tunnels of container ports and the file they are saved in, under
// one lock.
#include "state/connection_records.hpp"
#include "state/locked.hpp"
#include "util/json_codec.hpp"
#include "util/oneshot.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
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

// One record of "tunnels.json"; every member is required when read.
struct PersistedTunnel {
  std::string container_id;
  std::uint16_t container_port = 0;
  std::string host_ip;
  std::uint16_t host_port = 0;
  std::string url;
  std::uint32_t pid = 0;
  DockerClient docker_client;
  std::string cloudflared_path;
  bool operator==(const PersistedTunnel&) const = default;
};
TW_JSON_RECORD(PersistedTunnel, (container_id, "containerId"), (container_port, "containerPort"), (host_ip, "hostIp"),
               (host_port, "hostPort"), (url), (pid), (docker_client, "dockerClient"),
               (cloudflared_path, "cloudflaredPath"))

struct TunnelMaps {
  // "{containerId}:{hostIp}:{hostPort}" → the tunnel.
  TextMap<TunnelEntry> by_key;
  // The "tunnels.json" every save writes; set once at start-up.
  std::optional<std::filesystem::path> store_file;
  // Counts the snapshots saves took, so that an older one is never written
  // over a newer one.
  std::uint64_t snapshots = 0;
};

class Tunnels : public util::Mutex<TunnelMaps> {
 public:
  // Held on the blocking pool while the file is written: one write at a time.
  std::mutex file_writes;
  std::uint64_t written = 0;  // the newest snapshot on disk; under file_writes
};

}  // namespace state
