// The build context of a large project with a `node_modules` its
// .dockerignore leaves out: packed as build_image packs it (spooled to a
// private temporary file) against GNU tar leaving the same folder out
// (`tar -cf - --exclude=node_modules . | cat >/dev/null`), and build_image
// with `COPY . /ctx` through the page's call (bench/command_call.hpp) against
// the classic builder of the engine's command-line client
// (`DOCKER_BUILDKIT=0 docker build`), both without the build cache, on the
// private dockerd. In turns in one run, who goes first alternating by round.
// Memory: the growth of this process's resident set over our call.
// Needs the peers' environment (scripts/peers/start, source DIR/env).
//
//   BENCH_CONTEXT_FILES (50000)  files the build sees
//   BENCH_CONTEXT_MIB   (1024)   their size together
//   BENCH_IGNORED_FILES (50000)  small files in node_modules
//   BENCH_ROUNDS        (3)      turns of each side per measure
#include "command_call.hpp"
#include "commands/build.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"
#include "services/build_context.hpp"
#include "turns.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kFilesPerFolder = 100;

void write_file(const fs::path& path, const std::string& noise, std::size_t offset, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path.string());
  while (size > 0) {
    std::size_t n = std::min(size, noise.size() - offset);
    if (::write(fd, noise.data() + offset, n) != static_cast<ssize_t>(n)) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path.string());
    }
    size -= n;
    offset = 0;
  }
  ::close(fd);
}

// `count` files under `root`, a hundred per folder, of sizes around
// `average` (half to one and a half times it).
void write_tree(const fs::path& root, long count, std::size_t average, const std::string& noise, std::mt19937_64& rng) {
  for (long i = 0; i < count; ++i) {
    fs::path folder = root / ("d" + std::to_string(i / kFilesPerFolder));
    if (i % kFilesPerFolder == 0) fs::create_directories(folder);
    std::size_t size = average / 2 + rng() % (average + 1);
    write_file(folder / ("f" + std::to_string(i % kFilesPerFolder) + ".bin"), noise, rng() % noise.size(), size);
  }
}

void make_context(const fs::path& dir, long files, long mib, long ignored) {
  std::mt19937_64 rng(16);
  std::string noise(8 << 20, '\0');
  for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
    auto v = rng();
    std::memcpy(noise.data() + i, &v, 8);
  }
  const char* base_env = std::getenv("TARNOWICK_TEST_IMAGE");
  std::ofstream(dir / "Dockerfile") << "FROM " << (base_env ? base_env : "tarnowick-test:latest") << "\nCOPY . /ctx\n";
  std::ofstream(dir / ".dockerignore") << "node_modules\n";
  write_tree(dir / "src", files, static_cast<std::size_t>(mib) * (1 << 20) / static_cast<std::size_t>(files), noise,
             rng);
  write_tree(dir / "node_modules", ignored, 512, noise, rng);
}

dispatch::Json build_request(const fs::path& dir, const std::string& tag) {
  return {{"dockerfile_path", (dir / "Dockerfile").string()},
          {"dockerfile", "Dockerfile"},
          {"t", tag},
          {"remote", ""},
          {"q", false},
          {"nocache", true},
          {"cachefrom", dispatch::Json::array()},
          {"pull", false},
          {"rm", true},
          {"forcerm", false},
          {"cpusetcpus", ""},
          {"buildargs", dispatch::Json::object()},
          {"squash", false},
          {"labels", dispatch::Json::object()},
          {"networkmode", ""},
          {"platform", ""},
          {"target", ""},
          {"version", "1"}};
}

// The packing alone, into a pipe drained by another thread: the same road as
// the anchor's, without our spool file.
std::uint64_t pack_into_pipe(const fs::path& dir) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::uint64_t drained = 0;
  std::thread drain([&] {
    std::vector<char> buffer(1 << 16);
    for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;) drained += static_cast<std::uint64_t>(n);
    ::close(fds[0]);
  });
  try {
    services::write_context_archive(dir, services::read_ignore_rules(dir / ".dockerignore"), fds[1]);
  } catch (...) {
    ::close(fds[1]);
    drain.join();
    throw;
  }
  ::close(fds[1]);
  drain.join();
  return drained;
}

}  // namespace

int main() {
  platform::tune_heap();  // as the application does
  std::string socket = bench::docker_socket();
  if (socket.empty()) return 1;
  long files = bench::env_number("BENCH_CONTEXT_FILES", 50000);
  long mib = bench::env_number("BENCH_CONTEXT_MIB", 1024);
  long ignored = bench::env_number("BENCH_IGNORED_FILES", 50000);
  long rounds = bench::env_number("BENCH_ROUNDS", 3);
  std::string ours_tag = "tarnowick-bench-context:ours-" + std::to_string(::getpid());
  std::string anchor_tag = "tarnowick-bench-context:docker-" + std::to_string(::getpid());

  int rc = 0;
  std::shared_ptr<engine::Client> client;
  {
    bench::TempDir dir("tarnowick-context-bench");
    try {
      client = engine::Client::open(socket);
      bench::run(client->api_version());
      auto commands = std::make_unique<bench::Commands>();
      commands::register_build_commands(commands->table);
      bench::run(state::set_current_client(*commands->app, state::LocalClient{"LOCALHOST", socket}));

      std::fprintf(stderr, "writing the context: %ld files, %ld MiB, %ld ignored\n", files, mib, ignored);
      make_context(dir.path, files, mib, ignored);
      bench::print_load();

      bench::Measure packed{"context (spooled) / tar|cat"};
      bench::Measure piped{"context (pipe) / tar|cat"};
      std::uintmax_t archive_bytes = 0;
      std::string tar = "cd '" + dir.path.string() + "' && tar -cf - --exclude=node_modules . | cat >/dev/null";
      for (long round = 0; round < rounds; ++round) {
        auto run_ours = [&] {
          bench::MemoryGrowth growth;
          growth.start();
          services::ContextResult result;
          packed.ours.push_back(bench::seconds_of([&] { result = services::create_build_context(dir.path.string()); }));
          packed.growth_mib.push_back(growth.mib());
          if (!result.archive) throw std::runtime_error("packing the context failed: " + result.error);
          archive_bytes = fs::file_size(result.archive->path());
          growth.start();
          piped.ours.push_back(bench::seconds_of([&] { pack_into_pipe(dir.path); }));
          piped.growth_mib.push_back(growth.mib());
        };
        auto run_anchor = [&] {
          double s = bench::seconds_of([&] { bench::run_tool("sh", {"-c", tar}); });
          packed.anchor.push_back(s);
          piped.anchor.push_back(s);
        };
        bench::take_turns(round, run_ours, run_anchor);
      }
      std::printf("context archive: %.1f MiB\n", static_cast<double>(archive_bytes) / (1 << 20));
      packed.print(1.0);
      piped.print(1.0);

      bench::Measure built{"build_image / docker build"};
      std::string args =
          dispatch::Json{{"request", build_request(dir.path, ours_tag)}, {"channel", "__CHANNEL__:1"}}.dump();
      for (long round = 0; round < rounds; ++round) {
        auto run_ours = [&] {
          bench::MemoryGrowth growth;
          growth.start();
          built.ours.push_back(bench::seconds_of([&] {
            auto answer = commands->call("build_image", args);
            if (!answer.ok) throw std::runtime_error("build_image: " + answer.value().dump());
          }));
          built.growth_mib.push_back(growth.mib());
          bench::remove_image(*client, ours_tag);
        };
        auto run_anchor = [&] {
          built.anchor.push_back(bench::seconds_of([&] {
            bench::run_tool("env", {"DOCKER_BUILDKIT=0", "docker", "-H", "unix://" + socket, "build", "--no-cache",
                                    "-t", anchor_tag, dir.path.string()});
          }));
          bench::remove_image(*client, anchor_tag);
        };
        bench::take_turns(round, run_ours, run_anchor);
      }
      built.print(1.0);
      bench::print_load();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      rc = 1;
    }
    try {
      if (client) bench::remove_image(*client, ours_tag), bench::remove_image(*client, anchor_tag);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "removing the built images failed: %s\n", e.what());
      rc = 1;
    }
  }
  client.reset();
  runtime::shutdown();
  return rc;
}
