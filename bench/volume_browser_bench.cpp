// The volume browser: create_volume_browser plus the first list_container_files
// page of its mount (a volume of 1,000 files) through the command layer,
// against `docker run --rm -v VOL:/v IMAGE ls -la /v`, in turns; the helper's
// removal time; then 100 opens and leaves, after which no helper may be left
// and the core's resident set may not have grown. Needs the peers' environment
// (scripts/peers/start, source DIR/env).
//
//   BENCH_ROUNDS (5)    turns of each side
//   BENCH_OPENS  (100)  opens and leaves for the memory check
#include "command_call.hpp"
#include "commands/files.hpp"
#include "commands/volume_browse.hpp"
#include "platform/heap.hpp"
#include "turns.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

int main() {
  platform::tune_heap();  // as the application does
  std::string socket = bench::docker_socket();
  if (socket.empty()) return 1;
  long rounds = bench::env_number("BENCH_ROUNDS", 5);
  long opens = bench::env_number("BENCH_OPENS", 100);
  const std::string image(commands::kVolumeBrowserImage);
  const std::string volume = "bench-browse-" + std::to_string(::getpid());
  const std::string mount(commands::kVolumeBrowserMount);
  auto docker = [&](std::vector<std::string> args) { return bench::run_tool("docker", bench::docker_args(socket, std::move(args))); };

  int rc = 0;
  try {
    docker({"volume", "create", volume});
    docker({"run", "--rm", "-v", volume + ":/v", image, "sh", "-c", "i=0; while [ $i -lt 1000 ]; do : > /v/file-$i; i=$((i+1)); done"});
    bench::print_load();
    bench::Commands commands;
    commands::register_volume_browse_commands(commands.table);
    commands::register_files_commands(commands.table);
    bench::run(state::set_current_client(*commands.app, state::LocalClient{"LOCALHOST", socket}));

    auto open = [&]() -> std::string {
      auto created = commands.call("create_volume_browser", R"({"volumeName":")" + volume + R"("})");
      if (!created.ok) throw std::runtime_error("create_volume_browser: " + created.text);
      std::string id = created.value().get<std::string>();
      auto page = commands.call("list_container_files", R"({"containerId":")" + id + R"(","path":")" + mount +
                                                            R"(","offset":0,"limit":50})");
      if (!page.ok) throw std::runtime_error("list_container_files: " + page.text);
      return id;
    };
    auto leave = [&](const std::string& id) {
      auto removed = commands.call("remove_volume_browser", R"({"containerId":")" + id + R"("})");
      if (!removed.ok) throw std::runtime_error("remove_volume_browser: " + removed.text);
    };

    bench::Measure first{"open to the first page"};
    std::vector<double> removal;
    for (long r = 0; r < rounds; ++r) {
      bench::take_turns(
          r,
          [&] {
            std::string id;
            first.ours.push_back(bench::seconds_of([&] { id = open(); }));
            removal.push_back(bench::seconds_of([&] { leave(id); }));
          },
          [&] { first.anchor.push_back(bench::seconds_of([&] { docker({"run", "--rm", "-v", volume + ":/v", image, "ls", "-la", "/v"}); })); });
    }
    first.print(1.0);
    std::printf("%-28s removal of the helper: median %.2f s\n", "", bench::median(removal));

    // Opens and leaves: the core's resident set after them against before, and the helpers left.
    for (int i = 0; i < 3; ++i) leave(open());  // the first calls' one-time allocations
    long before = bench::status_kib("VmRSS");
    for (long i = 0; i < opens; ++i) leave(open());
    long after = bench::status_kib("VmRSS");
    // The engine removes a stopped helper itself (auto-remove), so the last may still be going for a moment.
    std::string left;
    for (int i = 0; i < 50; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(100)))
      if ((left = docker({"ps", "-aq", "--filter", "label=" + std::string(commands::kVolumeBrowserLabel) + "=true"})).empty()) break;
    std::printf("%ld opens and leaves: resident set %.1f MiB before, %.1f MiB after (%+.1f MiB); helpers left: %zu\n", opens,
                before / 1024.0, after / 1024.0, (after - before) / 1024.0,
                static_cast<std::size_t>(std::count(left.begin(), left.end(), '\n')));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  try {
    docker({"volume", "rm", "-f", volume});
  } catch (...) {
  }
  runtime::shutdown();
  return rc;
}
