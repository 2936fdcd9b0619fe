// pull_image of a large many-layer image from the peers' registry, as the
// page's call runs it (every progress message built and sent), against
// `docker pull` of the same image, in turns in one run, the image removed
// before each turn. Reports the progress messages per second and the growth
// of this process's resident set over our call. Needs the peers' environment
// (scripts/peers/start, source DIR/env).
//
//   BENCH_IMAGE_MIB (1024)  size of the image's own layers, in BENCH_LAYERS layers
//   BENCH_LAYERS    (20)
//   BENCH_ROUNDS    (3)     turns of each side
#include "command_call.hpp"
#include "commands/image_transfer.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"
#include "turns.hpp"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

}  // namespace

int main() {
  platform::tune_heap();  // as the application does
  std::string socket = bench::docker_socket();
  const char* registry_env = std::getenv("TARNOWICK_TEST_REGISTRY");
  if (socket.empty() || !registry_env) {
    std::fprintf(stderr, "the docker and registry peers are not up: scripts/peers/start, source DIR/env\n");
    return 1;
  }
  long mib = bench::env_number("BENCH_IMAGE_MIB", 1024);
  long layers = bench::env_number("BENCH_LAYERS", 20);
  long rounds = bench::env_number("BENCH_ROUNDS", 3);
  const std::string image = std::string(registry_env) + "/tarnowick-bench-pull:" + std::to_string(::getpid());

  int rc = 0;
  std::shared_ptr<engine::Client> client;
  {
    bench::TempDir dir("tarnowick-pull-bench");
    try {
      client = engine::Client::open(socket);
      bench::run(client->api_version());
      auto commands = std::make_unique<bench::Commands>();
      commands::register_image_transfer_commands(commands->table);
      bench::run(state::set_current_client(*commands->app, state::LocalClient{"LOCALHOST", socket}));

      {
        const char* base_env = std::getenv("TARNOWICK_TEST_IMAGE");
        std::ofstream dockerfile(dir.path / "Dockerfile");
        dockerfile << "FROM " << (base_env ? base_env : "tarnowick-test:latest") << "\n";
        for (long layer = 1; layer <= layers; ++layer)
          dockerfile << "RUN dd if=/dev/urandom of=/layer" << layer << " bs=1M count=" << (mib + layers - 1) / layers
                     << " 2>/dev/null\n";
      }
      std::fprintf(stderr, "building and pushing %s (%ld MiB in %ld layers)\n", image.c_str(), mib, layers);
      bench::run_tool("env", {"DOCKER_BUILDKIT=0", "docker", "-H", "unix://" + socket, "build", "-q", "-t", image,
                              dir.path.string()});
      bench::run_tool("docker", bench::docker_args(socket, {"push", "-q", image}));
      bench::print_load();

      bench::Measure pulled{"pull_image / docker pull"};
      std::vector<double> rates;
      const std::string args =
          dispatch::Json{{"image", image}, {"taskId", "bench-pull"}, {"channel", "__CHANNEL__:1"}}.dump();
      for (long round = 0; round < rounds; ++round) {
        auto run_ours = [&] {
          bench::remove_image(*client, image);
          const std::size_t before = bench::delivered_messages.load();
          bench::MemoryGrowth growth;
          growth.start();
          double seconds = bench::seconds_of([&] {
            auto answer = commands->call("pull_image", args);
            if (!answer.ok) throw std::runtime_error("pull_image: " + answer.value().dump());
          });
          pulled.ours.push_back(seconds);
          pulled.growth_mib.push_back(growth.mib());
          rates.push_back(static_cast<double>(bench::delivered_messages.load() - before) / seconds);
        };
        auto run_anchor = [&] {
          bench::remove_image(*client, image);
          pulled.anchor.push_back(
              bench::seconds_of([&] { bench::run_tool("docker", bench::docker_args(socket, {"pull", "-q", image})); }));
        };
        bench::take_turns(round, run_ours, run_anchor);
      }
      pulled.print(1.05);
      std::printf("progress messages per second:");
      for (double r : rates) std::printf(" %.0f", r);
      std::printf("\n");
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
