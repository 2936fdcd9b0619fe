// The endpoint probes against the private dockerd and Podman's service of
// the test peers, and against the stand-in engine for a version request
// that never answers in time.
#include "../peers/engine_standin.hpp"
#include "../peers/engine_test_support.hpp"
#include "../unit/state_command_fixture.hpp"

#include "state/runtime_probe.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace probe_engine_cases {

using namespace engine_test;
using state::ProbeTransport;
using state::probe_socket_endpoint;
using state::probe_tcp_endpoint;
using state::DetectedRuntimeKind;
using state::RuntimePreference;

// A loopback TCP port that relays every connection to a unix socket, so a
// real engine can be probed over TCP.
class TcpRelay {
 public:
  // The socket is bound and listening before the constructor returns, so a caller may read port()
  // and connect at once; a connection made before the thread reaches accept waits in the backlog
  // of 16.
  explicit TcpRelay(std::string target) : target_(std::move(target)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays 0 from the braces, which makes the kernel choose a free port; getsockname
    // then reads the chosen number back into the same struct.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 16) != 0) std::abort();
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started as the last step, when listener_, target_ and port_ are set. The mutex and the two
    // vectors are declared after acceptor_ but exist by now, because members are built before the
    // constructor body runs.
    acceptor_ = std::thread([this] {
      for (;;) {
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failing accept ends the loop; the destructor brings that about by shutting the
        // listener down.
        if (client < 0) return;
        int engine = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un un{};
        un.sun_family = AF_UNIX;
        std::snprintf(un.sun_path, sizeof un.sun_path, "%s", target_.c_str());
        // With no engine at the path the client just sees its connection closed, and the relay
        // goes on to the next one.
        if (::connect(engine, reinterpret_cast<sockaddr*>(&un), sizeof un) != 0) {
          ::close(client);
          ::close(engine);
          continue;
        }
        // Both descriptors are recorded before their pumps start, so the destructor can reach and
        // wake them. One connection takes two descriptors and two threads, one thread for each
        // direction.
        std::lock_guard lock(mutex_);
        fds_.push_back(client);
        fds_.push_back(engine);
        pumps_.emplace_back(pump, client, engine);
        pumps_.emplace_back(pump, engine, client);
      }
    });
  }
  // The order matters: the acceptor is joined first so that no connection can be added, then the
  // descriptors are shut down to wake pumps blocked in recv, then the pumps are joined, and the
  // descriptors are closed last.
  ~TcpRelay() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      // This is shutdown and not close because a pump may still be using the number, and a closed
      // number could be handed out again to another open in this process.
      for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : pumps_) t.join();
    for (int fd : fds_) ::close(fd);
  }
  std::uint16_t port() const { return port_; }

 private:
  // Copies one direction until the sender ends or a call fails. Then just the writing side of the
  // target is shut, so the end of a request reaches the engine while its answer can still flow
  // back through the other pump.
  static void pump(int from, int to) {
    char buf[16384];
    for (;;) {
      auto n = ::recv(from, buf, sizeof buf, 0);
      // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE would
      // by default end the whole test process.
      if (n <= 0 || ::send(to, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) < 0) break;
    }
    ::shutdown(to, SHUT_WR);
  }
  std::string target_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;
  // Guards fds_ and pumps_ while the acceptor runs; after its join the destructor may walk them
  // without the lock.
  std::mutex mutex_;
  std::vector<int> fds_;
  std::vector<std::thread> pumps_;
};

// A loopback port at which nothing listens.
std::uint16_t closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The socket was bound but never put to listen, so a connection to this number finds no one to
  // accept it.
  return ntohs(addr.sin_port);
}

// Two engines under three preferences make six probes. The preference comes back unchanged in the
// context but does not sway the detected kind: dockerd probed with a podman preference is still
// docker, with compose supported.
TEST(SocketProbe, DockerdIsDockerAndPodmanIsPodmanWhateverThePreference) {
  ENGINE_PEER_OR_SKIP(docker_sock, "TARNOWICK_TEST_DOCKER_SOCK");
  ENGINE_PEER_OR_SKIP(podman_sock, "TARNOWICK_TEST_PODMAN_SOCK");
  struct Case {
    std::string path;
    DetectedRuntimeKind kind;
    bool compose;
    std::optional<std::string> reason;
  } cases[] = {
      {docker_sock, DetectedRuntimeKind::docker, true, std::nullopt},
      {podman_sock, DetectedRuntimeKind::podman, false, "podman_runtime"},
  };
  for (const auto& c : cases) {
    for (auto preference : {RuntimePreference::automatic, RuntimePreference::docker, RuntimePreference::podman}) {
      SCOPED_TRACE(c.path);
      // Padding blanks are not part of the path.
      auto r = run(probe_socket_endpoint("  " + c.path + "\t", preference));
      EXPECT_TRUE(r.reachable);
      EXPECT_EQ(r.transport, ProbeTransport::socket);
      EXPECT_EQ(r.resolved_endpoint, c.path);
      EXPECT_EQ(r.context.preference, preference);
      EXPECT_EQ(r.context.detected_kind, c.kind);
      EXPECT_EQ(r.context.compose_supported, c.compose);
      EXPECT_EQ(r.context.compose_disabled_reason, c.reason);
    }
  }
}

// Nothing answers here, so the kind rests on the path: docker.sock gives docker even under a
// podman preference, and a path ending in engine gives unknown.
TEST(SocketProbe, NothingAtThePathIsUnreachableAndClassifiedByItsText) {
  struct Case {
    std::string path;
    RuntimePreference preference;
    std::string resolved;
    DetectedRuntimeKind kind;
  } cases[] = {
      {"/nonexistent/twk/docker.sock", RuntimePreference::podman, "/nonexistent/twk/docker.sock",
       DetectedRuntimeKind::docker},
      {"/nonexistent/twk/engine", RuntimePreference::automatic, "/nonexistent/twk/engine", DetectedRuntimeKind::unknown},
  };
  for (const auto& c : cases) {
    auto r = run(probe_socket_endpoint(c.path, c.preference));
    EXPECT_FALSE(r.reachable);
    EXPECT_EQ(r.resolved_endpoint, c.resolved);
    EXPECT_EQ(r.context.detected_kind, c.kind);
    EXPECT_EQ(r.context.compose_disabled_reason, "endpoint_unreachable");
  }
}

TEST(SocketProbe, WithoutAPathTheDefaultLocationsAreTriedAndTheFirstIsReported) {
  // An engine at either place could answer the probe, and the expectations below hold only for an
  // unreachable one.
  if (std::filesystem::exists("/var/run/docker.sock") || std::filesystem::exists("/run/podman/podman.sock"))
    GTEST_SKIP() << "this machine has an engine at a default location";
  auto r = run(probe_socket_endpoint("   ", RuntimePreference::docker));
  EXPECT_FALSE(r.reachable);
  EXPECT_EQ(r.resolved_endpoint, "/var/run/docker.sock");
  EXPECT_EQ(r.context.detected_kind, DetectedRuntimeKind::docker);
  EXPECT_EQ(r.context.compose_disabled_reason, "endpoint_unreachable");
}

TEST(SocketProbe, AnEngineThatPingsButSendsNoVersionInTimeIsReachableAndJudgedByItsPath) {
  standin::Engine engine([](const std::string& head) -> standin::Script {
    // The ping is answered without delay, any other request after 4 s, which is longer than the
    // probe waits for a version.
    if (head.starts_with("GET /_ping")) return {{{}, standin::reply(200, "OK", "text/plain", "OK")}};
    return {{std::chrono::milliseconds(4000), standin::reply(200, "OK", "application/json", "{}")}};
  });
  auto start = std::chrono::steady_clock::now();
  auto r = run(probe_socket_endpoint(engine.path(), RuntimePreference::automatic));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.reachable);
  // An unreachable path without a known name gives unknown; a reachable one, as here, gives
  // compatible.
  EXPECT_EQ(r.context.detected_kind, DetectedRuntimeKind::compatible) << "its path names no engine";
  EXPECT_EQ(r.context.compose_disabled_reason, "runtime_compatible");
  // The bounds sit around the 3 s limit: 2900 ms leaves 100 ms of slack below it, and 3900 ms
  // stays under the 4000 ms delay, so a probe that waited the answer out would fail.
  EXPECT_GE(took, 2900ms);
  EXPECT_LT(took, 3900ms) << "the version request is given up after 3 s";
}

TEST(TcpProbe, ARealEngineOverTcpIsClassifiedFromItsVersionRecord) {
  ENGINE_PEER_OR_SKIP(docker_sock, "TARNOWICK_TEST_DOCKER_SOCK");
  ENGINE_PEER_OR_SKIP(podman_sock, "TARNOWICK_TEST_PODMAN_SOCK");
  TcpRelay docker(docker_sock), podman(podman_sock);
  struct Case {
    std::string address, url;
    DetectedRuntimeKind kind;
  } cases[] = {
      {"127.0.0.1:" + std::to_string(docker.port()), "http://127.0.0.1:" + std::to_string(docker.port()),
       DetectedRuntimeKind::docker},
      {"tcp://127.0.0.1:" + std::to_string(docker.port()), "http://127.0.0.1:" + std::to_string(docker.port()),
       DetectedRuntimeKind::docker},
      {"http://127.0.0.1:" + std::to_string(podman.port()), "http://127.0.0.1:" + std::to_string(podman.port()),
       DetectedRuntimeKind::podman},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto r = run(probe_tcp_endpoint(c.address, RuntimePreference::automatic));
    EXPECT_TRUE(r.reachable);
    EXPECT_EQ(r.transport, ProbeTransport::tcp);
    EXPECT_EQ(r.resolved_endpoint, c.url);
    EXPECT_EQ(r.context.detected_kind, c.kind);
  }
}

TEST(TcpProbe, NothingListeningIsUnreachableUnknown) {
  const std::string address = "127.0.0.1:" + std::to_string(closed_port());
  auto r = run(probe_tcp_endpoint(address, RuntimePreference::automatic));
  // Compared as text, which also pins the order of the keys and the spelling "auto" for
  // RuntimePreference::automatic.
  EXPECT_EQ(json_codec::to_json(r).dump(),
            R"({"reachable":false,"transport":"tcp","resolvedEndpoint":"http://)" + address +
                R"(","context":{"preference":"auto","detectedKind":"unknown","composeSupported":false,"composeDisabledReason":"endpoint_unreachable"}})");
}

using ProbeCommands = state_test::CommandFixture;

TEST_F(ProbeCommands, ValidateAndProbeThroughTheTable) {
  ENGINE_PEER_OR_SKIP(docker_sock, "TARNOWICK_TEST_DOCKER_SOCK");
  ENGINE_PEER_OR_SKIP(podman_sock, "TARNOWICK_TEST_PODMAN_SOCK");
  TcpRelay relay(docker_sock);
  struct Case {
    const char* name;
    dispatch::Json args;
    dispatch::Json expected;
  } cases[] = {
      {"validate_socket_path", {{"path", docker_sock}}, true},
      {"validate_socket_path", {{"path", "/nonexistent/twk.sock"}}, false},
      {"validate_tcp_address", {{"address", "tcp://127.0.0.1:" + std::to_string(relay.port())}}, true},
      {"validate_tcp_address", {{"address", "127.0.0.1:" + std::to_string(closed_port())}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto a = call(c.name, c.args);
    // An endpoint that cannot be reached is no command error: the call succeeds and its value is
    // false.
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.value, c.expected);
  }
  auto probe = call("probe_runtime_socket", {{"path", podman_sock}, {"preference", "docker"}});
  ASSERT_TRUE(probe.ok);
  EXPECT_EQ(probe.value.dump(), R"({"reachable":true,"transport":"socket","resolvedEndpoint":")" + podman_sock +
                                    R"(","context":{"preference":"docker","detectedKind":"podman","composeSupported":false,"composeDisabledReason":"podman_runtime"}})");
}

}  // namespace probe_engine_cases
