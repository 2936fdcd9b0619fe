// detect_wsl with everything up (the distribution running its engine, on the
// WSL stand-in) against the same six programs run back to back by one shell:
// the runner must wait on each child's exit, not on a polling step.
//
//   build/bench/wsl_detect_bench            (TURNS=20 by default)
#include "platform/local_ports.hpp"
#include "platform/process.hpp"
#include "platform/wsl_detect.hpp"
#include "platform/wsl_distro.hpp"
#include "platform/wsl_engine.hpp"
#include "turns.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Takes its own copy, so sorting leaves the caller's turn order alone. An even count gives the
// upper of the two middle values rather than their mean: with 20 turns that is v[10], the eleventh
// smallest. The list must not be empty, which holds here because env_number only returns a
// positive count.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const long turns = bench::env_number("TURNS", 20);
  auto exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  // Two levels up from the program: build/bench/wsl_detect_bench gives build, where the resources
  // folder is looked up.
  auto build = exe_dir.parent_path();
  // A cached build names this file relative to the build folder.
  auto file = fs::path(__FILE__);
  if (file.is_relative()) file = build / file;
  auto source = file.parent_path().parent_path();
  auto root = fs::temp_directory_path() / ("wsl-detect-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "wsl");
  std::string path = (source / "tests" / "peers" / "wsl").string() + ":" + std::getenv("PATH");
  ::setenv("PATH", path.c_str(), 1);
  ::setenv("TARNOWICK_TEST_WSL_HOME", (root / "wsl").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);

  bench::run(platform::import_backend_distro(build / "resources" / "alpine-rootfs.tar.gz"));
  platform::SetupSink quiet = [](platform::SetupMessage) {};
  bench::run(platform::install_docker_in_distro(quiet));
  auto port = std::get<std::uint16_t>(platform::find_free_port());
  auto failure = bench::run(platform::start_daemon_on_port(port));
  if (failure) {
    std::fprintf(stderr, "the engine did not start: %s\n", failure->c_str());
    return 1;
  }

  // Semicolons let each program run whatever the one before returned. The text may hold single
  // quotes but no double ones, since the anchor's turn wraps it in `sh -c "..."`.
  const std::string shell_line =
      "wsl --status >/dev/null; sc query vmcompute >/dev/null; wsl -l -q >/dev/null; wsl -l -v >/dev/null; "
      "wsl -d tarnowick-backend -- pgrep -x dockerd >/dev/null; "
      "wsl -d tarnowick-backend -- docker version --format '{{.Server.Version}}' >/dev/null";
  std::vector<double> ours, anchor;
  for (long turn = 0; turn < turns; ++turn) {
    auto started = Clock::now();
    auto detected = bench::run(platform::detect_wsl_environment());
    ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    // A turn without an answer is reported, yet its time is already in the list and counts towards
    // the median.
    if (!detected.docker_version) std::fprintf(stderr, "turn %ld: the engine did not answer\n", turn);
    started = Clock::now();
    std::system(("sh -c \"" + shell_line + "\"").c_str());
    anchor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::printf("detect_wsl, all up, median of %ld: %.1f ms; the six programs by a shell: %.1f ms; ratio %.2fx\n",
              turns, median(ours), median(anchor), median(ours) / median(anchor));

  // The engine stops first, then the distribution, and the folder holding their data goes last.
  bench::run(platform::kill_daemon_processes());
  std::system("wsl --shutdown");
  fs::remove_all(root);
  return 0;
}
