#pragma once
// Side-by-side runs: ours and the anchor take turns in one process, each turn
// timed on the wall clock, with the process's memory growth over our turn.
// Sizes and rounds come from the environment so a quick run is possible.
#include "engine_fixture.hpp"
#include "platform/process.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline long env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0) {
    std::fprintf(stderr, "%s=%s is not a positive number; using %ld\n", name, text, fallback);
    return fallback;
  }
  return value;
}

// The line `key:` of /proc/self/status in KiB.
inline long status_kib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(key + ":")) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return -1;
}

// Growth of the resident set over a call: the peak while it ran (the kernel's
// high-water mark, reset first) less the resident set before it.
struct MemoryGrowth {
  long before_kib = 0;
  void start() {
    std::ofstream("/proc/self/clear_refs") << "5";
    before_kib = status_kib("VmRSS");
  }
  double mib() const { return static_cast<double>(status_kib("VmHWM") - before_kib) / 1024.0; }
};

inline double seconds_of(const std::function<void()>& body) {
  auto t0 = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A tool run to its end; throws with its error output when it fails.
inline std::string run_tool(std::string program, std::vector<std::string> args) {
  std::string shown = program;
  for (const auto& a : args) shown += " " + a;
  auto result = run(platform::run_process({std::move(program), std::move(args)}));
  if (!result.succeeded()) throw std::runtime_error(shown + " failed: " + result.failure + result.err.substr(0, 2000));
  return result.out;
}

// The docker command line aimed at the private engine.
inline std::vector<std::string> docker_args(const std::string& socket, std::vector<std::string> rest) {
  std::vector<std::string> args{"-H", "unix://" + socket};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// A private folder under the temporary folder, removed with everything in it.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder under " + pattern);
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Figures of one measure over the rounds.
struct Measure {
  std::string name;
  std::vector<double> ours, anchor, growth_mib;
  void print(double goal) const {
    double o = median(ours), a = median(anchor);
    double peak = growth_mib.empty() ? 0 : *std::max_element(growth_mib.begin(), growth_mib.end());
    std::printf("%-28s ours %8.2f s  anchor %8.2f s  ratio %.2fx (goal <= %.2fx)  memory growth max %.1f MiB\n",
                name.c_str(), o, a, a > 0 ? o / a : 0, goal, peak);
    std::printf("%-28s turns ours:", "");
    for (double s : ours) std::printf(" %.2f", s);
    std::printf("  anchor:");
    for (double s : anchor) std::printf(" %.2f", s);
    std::printf("\n");
    std::fflush(stdout);
  }
};

// Ours and the anchor in one round, who goes first alternating by round so
// neither always meets the caches the other left.
template <class Ours, class Anchor>
void take_turns(long round, Ours ours, Anchor anchor) {
  if (round % 2 == 0) {
    ours();
    anchor();
  } else {
    anchor();
    ours();
  }
}

// Removes `image` and the layers only it held; one that is gone already is no error.
inline void remove_image(engine::Client& client, const std::string& image) {
  engine::Request remove{.method = engine::Method::delete_, .path = engine::path({"images", image})};
  remove.query = {{"force", "1"}};
  try {
    run(client.request(std::move(remove)));
  } catch (const engine::EngineError& e) {
    if (e.kind() != engine::ErrorKind::status) throw;
  }
}

// remove_image at a benchmark's end: false, with the reason on stderr, when it failed.
inline bool remove_image_or_say(engine::Client& client, const std::string& image) {
  try {
    remove_image(client, image);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "removing %s failed: %s\n", image.c_str(), e.what());
    return false;
  }
}

inline void print_load() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  std::printf("load average %s %s %s\n", a.c_str(), b.c_str(), c.c_str());
  std::fflush(stdout);
}

}  // namespace bench
