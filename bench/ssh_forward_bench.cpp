// The SSH socket forward against OpenSSH's own (`ssh -N -L 127.0.0.1:P:SOCK`)
// to the peers' sshd and the private dockerd behind it, in turns in one run:
//  - GET /images/{name}/get of a large incompressible image (curl to /dev/null
//    through each forward, the same cipher), then through ours by a reader
//    held to 10 MiB/s, with the core's memory growth over it,
//  - set-up to the first answered /_ping (ours: to "forwarding", which checks
//    the engine first; theirs: the ssh process started until curl is answered),
//  - 100 parallel /_ping, one connection each, and the core's descriptors
//    after them,
//  - socket_forward again for a host whose forward runs (the reuse).
// Needs the peers' environment (scripts/peers/start, source DIR/env).
//
//   BENCH_IMAGE_MIB (1024)  size of the image's own layer
//   BENCH_ROUNDS    (3)     turns of each side per measure
//   BENCH_SLOW_SECONDS (30) how long the reader held to 10 MiB/s reads
#include "command_call.hpp"
#include "commands/forward.hpp"
#include "engine_fixture.hpp"
#include "forward/forward_client.hpp"
#include "forward/settings.hpp"
#include "platform/heap.hpp"
#include "turns.hpp"
#include "util/base64.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string env_or(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t open_fds() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::uint16_t free_port() {
  for (int i = 0; i < 100; ++i) {
    auto port = static_cast<std::uint16_t>(40000 + (::getpid() * 7 + i * 131) % 20000);
    if (forward::port_is_free(port)) return port;
  }
  throw std::runtime_error("no free port");
}

bool pings(std::uint16_t port) {
  auto r = bench::run(platform::run_process(
      {"curl", {"-sf", "-o", "/dev/null", "--max-time", "2", "http://127.0.0.1:" + std::to_string(port) + "/_ping"}}));
  return r.succeeded();
}

// OpenSSH's forward of the engine socket, alive while this lives.
struct OpenSshForward {
  pid_t pid = -1;
  std::uint16_t port = 0;
  OpenSshForward(const std::string& key_file, const std::string& user, const std::string& host, const std::string& ssh_port,
                 const std::string& sock) {
    port = free_port();
    std::string forward = "127.0.0.1:" + std::to_string(port) + ":" + sock;
    pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::execlp("ssh", "ssh", "-N", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
               "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-c", "chacha20-poly1305@openssh.com", "-i",
               key_file.c_str(), "-p", ssh_port.c_str(), "-L", forward.c_str(), (user + "@" + host).c_str(), nullptr);
      ::_exit(127);
    }
    for (int i = 0; i < 2000 && !pings(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~OpenSshForward() {
    if (pid > 0) {
      ::kill(-pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

struct OurForward {
  std::optional<forward::ForwardClient> client;
  explicit OurForward(forward::SshHost host) {
    client.emplace(forward::select_local_port(std::move(host)));
    auto rx = client->start();
    for (;;) {
      auto m = bench::run(rx.receive());
      if (!m) throw std::runtime_error("the forward ended before forwarding");
      if (auto* e = std::get_if<forward::ForwardError>(&*m)) throw std::runtime_error(e->message());
      if (std::get<forward::ForwardStatus>(*m) == forward::ForwardStatus::forwarding) return;
    }
  }
  ~OurForward() {
    try {
      client->stop_forward();
    } catch (...) {
    }
  }
  std::uint16_t port() const { return client->local_port(); }
};

void fetch(std::uint16_t port, const std::string& path) {
  bench::run_tool("curl", {"-sf", "-o", "/dev/null", "http://127.0.0.1:" + std::to_string(port) + path});
}

// 20 connections one after another, each asking /_ping once.
void sequential_pings(std::uint16_t port) {
  std::vector<std::string> args{"-sf", "-H", "Connection: close"};
  for (int i = 0; i < 20; ++i) {
    args.push_back("-o");
    args.push_back("/dev/null");
    args.push_back("http://127.0.0.1:" + std::to_string(port) + "/_ping?n=" + std::to_string(i));
  }
  bench::run_tool("curl", args);
}

// 100 connections at once, each asking /_ping once.
void parallel_pings(std::uint16_t port) {
  std::vector<std::string> args{"-sf", "--parallel", "--parallel-max", "100", "-H", "Connection: close"};
  for (int i = 0; i < 100; ++i) {
    args.push_back("-o");
    args.push_back("/dev/null");
    args.push_back("http://127.0.0.1:" + std::to_string(port) + "/_ping?n=" + std::to_string(i));
  }
  bench::run_tool("curl", args);
}

}  // namespace

int main() {
  platform::tune_heap();  // as the application does
  const std::string sock = bench::docker_socket(), ssh_port = env_or("TARNOWICK_TEST_SSH_PORT");
  if (sock.empty() || ssh_port.empty()) {
    std::fprintf(stderr, "the ssh and docker peers are not up: scripts/peers/start, source DIR/env\n");
    return 1;
  }
  const std::string host = env_or("TARNOWICK_TEST_SSH_HOST", "127.0.0.1"), user = env_or("TARNOWICK_TEST_SSH_USER");
  const std::string key_file = env_or("TARNOWICK_TEST_SSH_KEY");
  long mib = bench::env_number("BENCH_IMAGE_MIB", 1024);
  long rounds = bench::env_number("BENCH_ROUNDS", 3);
  long slow_seconds = bench::env_number("BENCH_SLOW_SECONDS", 30);
  const std::string image = "tarnowick-bench-forward:" + std::to_string(::getpid());

  int rc = 0;
  bench::TempDir dir("tarnowick-forward-bench");
  forward::ForwardSettings settings = forward::settings();
  settings.known_hosts = dir.path / "known_hosts";
  // BENCH_NO_DELAY=1 or 0 runs the forward with TCP_NODELAY on or off; unset, as the application has it.
  if (const char* nd = std::getenv("BENCH_NO_DELAY")) settings.no_delay = std::string(nd) == "1";
  std::printf("TCP no-delay on the forward's connection: %s\n", settings.no_delay ? "on" : "off");
  forward::set_settings(settings);
  forward::SshHost target;
  target.username = user;
  target.address = host;
  target.port = static_cast<std::uint16_t>(std::stoi(ssh_port));
  target.login = {forward::SshLogin::Method::public_key, read_file(key_file)};
  target.socket_path = sock;
  target.socket_path_explicit = true;
  try {
    {
      std::ofstream dockerfile(dir.path / "Dockerfile");
      dockerfile << "FROM " << env_or("TARNOWICK_TEST_IMAGE", "tarnowick-test:latest") << "\n"
                 << "RUN dd if=/dev/urandom of=/layer bs=1M count=" << mib << " 2>/dev/null\n";
    }
    std::fprintf(stderr, "building %s (%ld MiB)\n", image.c_str(), mib);
    bench::run_tool("env", {"DOCKER_BUILDKIT=0", "docker", "-H", "unix://" + sock, "build", "-q", "-t", image, dir.path.string()});
    bench::print_load();

    bench::Measure transfer{"image get through the forward"};
    for (long round = 0; round < rounds; ++round) {
      OurForward ours(target);
      OpenSshForward theirs(key_file, user, host, ssh_port, sock);
      bench::take_turns(
          round, [&] { transfer.ours.push_back(bench::seconds_of([&] { fetch(ours.port(), "/images/" + image + "/get"); })); },
          [&] { transfer.anchor.push_back(bench::seconds_of([&] { fetch(theirs.port, "/images/" + image + "/get"); })); });
    }
    transfer.print(1.0 / 0.9);

    {
      // A reader held to 10 MiB/s: the forward must not buffer what the engine sends faster.
      OurForward ours(target);
      bench::MemoryGrowth growth;
      growth.start();
      auto slow = bench::run(platform::run_process(
          {"curl", {"-s", "-o", "/dev/null", "--limit-rate", "10M", "--max-time", std::to_string(slow_seconds), "-w",
                    "%{size_download}", "http://127.0.0.1:" + std::to_string(ours.port()) + "/images/" + image + "/get"}}));
      std::printf("10 MiB/s reader for %ld s: %.0f MiB read, core growth over idle %.1f MiB (goal <= 16 MiB)\n",
                  slow_seconds, std::strtod(slow.out.c_str(), nullptr) / 1048576.0, growth.mib());
    }

    bench::Measure setup{"set-up to the first ping"};
    for (long round = 0; round < rounds; ++round)
      bench::take_turns(
          round, [&] { setup.ours.push_back(bench::seconds_of([&] { OurForward ours(target); })); },
          [&] {
            setup.anchor.push_back(
                bench::seconds_of([&] { OpenSshForward theirs(key_file, user, host, ssh_port, sock); }));
          });
    setup.print(2.0);

    bench::Measure parallel{"100 parallel pings"};
    {
      OurForward ours(target);
      OpenSshForward theirs(key_file, user, host, ssh_port, sock);
      parallel_pings(ours.port());  // the first channels opened once before measuring
      std::size_t idle_fds = open_fds();
      for (long round = 0; round < rounds; ++round)
        bench::take_turns(
            round, [&] { parallel.ours.push_back(bench::seconds_of([&] { parallel_pings(ours.port()); })); },
            [&] { parallel.anchor.push_back(bench::seconds_of([&] { parallel_pings(theirs.port); })); });
      for (int i = 0; i < 10; ++i) parallel_pings(ours.port());
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      std::printf("descriptors: %zu idle, %zu after %ld connections\n", idle_fds, open_fds(), (rounds + 10) * 100);
    }
    parallel.print(1.2);

    bench::Measure sequential{"20 pings one after another"};
    {
      OurForward ours(target);
      OpenSshForward theirs(key_file, user, host, ssh_port, sock);
      for (long round = 0; round < rounds; ++round)
        bench::take_turns(
            round, [&] { sequential.ours.push_back(bench::seconds_of([&] { sequential_pings(ours.port()); })); },
            [&] { sequential.anchor.push_back(bench::seconds_of([&] { sequential_pings(theirs.port); })); });
    }
    sequential.print(1.2);

    {
      // socket_forward for a host whose forward runs and answers: no login, one status message.
      auto app = std::make_shared<state::AppState>(state::make_app_state());
      auto page = std::make_shared<bench::AnswerPage>();
      state::RemoteClientConfig remote;
      remote.username = user;
      remote.address = host;
      remote.port = target.port;
      remote.auth = state::Authentication::public_key(util::base64_encode(read_file(key_file)));
      remote.socket_path = sock;
      remote.socket_path_explicit = true;
      auto connect = [&] {
        auto result = bench::run(commands::socket_forward(*app, remote, std::make_shared<dispatch::Channel>(page, 1)));
        if (!result.ok()) throw std::runtime_error("socket_forward failed");
      };
      double first = bench::seconds_of(connect);
      std::vector<double> again;
      for (int i = 0; i < 20; ++i) again.push_back(bench::seconds_of(connect));
      std::printf("socket_forward: first %.1f ms; reuse of the forwarding host, median of 20 %.2f ms, max %.2f ms (goal <= 5 ms)\n",
                  first * 1e3, bench::median(again) * 1e3, *std::max_element(again.begin(), again.end()) * 1e3);
      bench::run(commands::unforward(*app, remote));
    }
    bench::print_load();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  try {
    bench::run_tool("docker", bench::docker_args(sock, {"rmi", "-f", image}));
  } catch (const std::exception&) {
  }
  runtime::shutdown();
  return rc;
}
