// export_image of a large multi-layer image and import_image of that archive,
// as the page's calls run them (bench/command_call.hpp), against the engine's
// command-line client doing the same (`docker save -o`, `docker load -i`) on
// the private dockerd, in turns in one run, who goes first alternating by
// round. Memory: the growth of this process's resident set over our call.
// Needs the peers' environment (scripts/peers/start, source DIR/env).
//
//   BENCH_IMAGE_MIB (1024)  size of the image's own layers, in four layers
//   BENCH_ROUNDS    (3)     turns of each side per measure
#include "command_call.hpp"
#include "commands/image.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"
#include "turns.hpp"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

void must(const bench::Answer& answer, const char* what) {
  if (!answer.ok) throw std::runtime_error(std::string(what) + ": " + answer.value().dump());
}

// An image of the test image and four layers of random bytes.
void build_image(const std::string& socket, const fs::path& dir, const std::string& image, long mib) {
  const char* base_env = std::getenv("TARNOWICK_TEST_IMAGE");
  std::string base = base_env ? base_env : "tarnowick-test:latest";
  std::ofstream dockerfile(dir / "Dockerfile");
  dockerfile << "FROM " << base << "\n";
  for (int layer = 1; layer <= 4; ++layer)
    dockerfile << "RUN dd if=/dev/urandom of=/layer" << layer << " bs=1M count=" << (mib + 3) / 4 << " 2>/dev/null\n";
  dockerfile.close();
  // The classic builder, as the engine of the peers has.
  auto result = bench::run(platform::run_process(
      {"env", {"DOCKER_BUILDKIT=0", "docker", "-H", "unix://" + socket, "build", "-q", "-t", image, dir.string()}}));
  if (!result.succeeded()) throw std::runtime_error("building the image failed: " + result.err);
}

}  // namespace

int main() {
  platform::tune_heap();  // as the application does
  std::string socket = bench::docker_socket();
  if (socket.empty()) return 1;
  long mib = bench::env_number("BENCH_IMAGE_MIB", 1024);
  long rounds = bench::env_number("BENCH_ROUNDS", 3);
  std::string image = "tarnowick-bench-archive:" + std::to_string(::getpid());

  int rc = 0;
  std::shared_ptr<engine::Client> client;
  {
    bench::TempDir dir("tarnowick-image-bench");
    try {
      client = engine::Client::open(socket);
      bench::run(client->api_version());
      auto commands = std::make_unique<bench::Commands>();
      commands::register_image_commands(commands->table);
      bench::run(state::set_current_client(*commands->app, state::LocalClient{"LOCALHOST", socket}));

      std::fprintf(stderr, "building %s (%ld MiB in four layers)\n", image.c_str(), mib);
      build_image(socket, dir.path, image, mib);
      bench::print_load();

      fs::path ours = dir.path / "ours.tar", theirs = dir.path / "docker.tar";
      bench::Measure exported{"export_image / docker save"};
      for (long round = 0; round < rounds; ++round) {
        auto run_ours = [&] {
          fs::remove(ours);
          std::string args = dispatch::Json{{"image", image}, {"options", {{"save_path", ours.string()}}}}.dump();
          bench::MemoryGrowth growth;
          growth.start();
          exported.ours.push_back(
              bench::seconds_of([&] { must(commands->call("export_image", args), "export_image"); }));
          exported.growth_mib.push_back(growth.mib());
        };
        auto run_anchor = [&] {
          fs::remove(theirs);
          exported.anchor.push_back(bench::seconds_of([&] {
            bench::run_tool("docker", bench::docker_args(socket, {"save", "-o", theirs.string(), image}));
          }));
          fs::remove(theirs);
        };
        bench::take_turns(round, run_ours, run_anchor);
      }
      std::printf("archive: %.1f MiB\n", static_cast<double>(fs::file_size(ours)) / (1 << 20));
      exported.print(1.0);

      // The same archive loaded each time, into an engine that no longer has the image.
      bench::Measure imported{"import_image / docker load"};
      std::string args = dispatch::Json{{"source", ours.string()}}.dump();
      for (long round = 0; round < rounds; ++round) {
        auto run_ours = [&] {
          bench::remove_image(*client, image);
          bench::MemoryGrowth growth;
          growth.start();
          imported.ours.push_back(
              bench::seconds_of([&] { must(commands->call("import_image", args), "import_image"); }));
          imported.growth_mib.push_back(growth.mib());
        };
        auto run_anchor = [&] {
          bench::remove_image(*client, image);
          imported.anchor.push_back(bench::seconds_of([&] {
            bench::run_tool("docker", bench::docker_args(socket, {"load", "-i", ours.string()}));
          }));
        };
        bench::take_turns(round, run_ours, run_anchor);
      }
      imported.print(1.05);
      bench::print_load();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      rc = 1;
    }
    if (client && !bench::remove_image_or_say(*client, image)) rc = 1;
  }
  client.reset();
  runtime::shutdown();
  return rc;
}
