#pragma once
// The engine's programs inside the WSL distribution: containerd, dockerd on
// /var/run/docker.sock and socat relaying 127.0.0.1:PORT to that socket (the
// host's 127.0.0.1:PORT through WSL's localhost forwarding). Starting them,
// waiting until the engine answers, and stopping them.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The engine's clean-up: kills dockerd, containerd, socat and the keep-alive
// `sleep infinity`, waits 1 s, deletes their sockets, pid file and logs.
// Failures change nothing.
boost::asio::awaitable<void> kill_daemon_processes();

// Folders, the cgroup mount, the clean-up, then the three programs started in
// one never-awaited `wsl` run, and the waits: the engine's socket (60 checks,
// 500 ms apart), the relay inside (20, 250 ms apart), the port from here (30
// connections of at most 1 s, 1 s apart). Nothing on success, else the error
// text ("Timed out waiting for docker.sock (30s). Log:\n…", …).
boost::asio::awaitable<std::optional<std::string>> start_daemon_on_port(std::uint16_t port);

// Whether both dockerd and socat run in the distribution.
boost::asio::awaitable<bool> dockerd_and_socat_running();

// Whether the relay answers on 127.0.0.1:port inside the distribution (a
// relay that died may still be listed, as a zombie of the keep-alive).
boost::asio::awaitable<bool> relay_answers_inside(std::uint16_t port);

// Whether a process named exactly `name` runs in the distribution.
boost::asio::awaitable<bool> process_running(std::string_view name);

// The exit clean-up: deletes the state file and starts, without waiting, the
// runs that signal socat, dockerd, containerd and the keep-alive.
void stop_wsl_backend_processes();

}  // namespace platform
