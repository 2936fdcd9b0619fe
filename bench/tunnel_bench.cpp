// Public tunnels, side by side with shell tools in one run:
// - install_cloudflared of a 64 MiB asset from the release stand-in, every
//   progress message delivered to a page, against `curl -sL -o f URL &&
//   sha256sum f`; with the core's memory growth;
// - 50 ports in one create_tunnels, from the call to the last "active",
//   against a shell starting 50 tunnel-client stand-ins and reading each one's
//   banner;
// - the core's memory growth while one stand-in writes 1,000,000 lines after
//   its address.
//
//   source DIR/env        # peers with releases (TARNOWICK_TEST_RELEASES_HTTP)
//   build/bench/tunnel_bench                # BENCH_ROUNDS=5, BENCH_ASSET_MIB=64
#include "turns.hpp"

#include "commands/tunnel.hpp"
#include "commands/tunnel_installer.hpp"
#include "state/tunnel_registry.hpp"
#include "util/json.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A page that counts what it is sent and lets a caller wait for a count of "active".
class CountingPage : public dispatch::PageTarget {
 public:
  void answer(std::uint64_t, bool, dispatch::Json) override {}
  void deliver(std::uint32_t, dispatch::Json payload) override {
    std::lock_guard lock(mutex_);
    ++messages_;
    if (payload.contains("message") && payload["message"].value("type", "") == "active") ++active_;
    changed_.notify_all();
  }
  void deliver_bytes(std::uint32_t, std::uint32_t, std::string) override {}
  std::string window_label() const override { return "main"; }
  void wait_active(int n) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return active_ >= n; }))
      throw std::runtime_error("the tunnels did not all become active");
  }
  long messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  long messages_ = 0;
  int active_ = 0;
};

void post_release(const std::string& releases, const std::string& body) {
  bench::run_tool("curl", {"-sf", "-o", "/dev/null", "-X", "POST", "--data-binary", body,
                           releases + "/_control/repos/cloudflare/cloudflared"});
}

fs::path standin() { return fs::path(TARNOWICK_BENCH_BUILD_DIR) / "tests" / "peers" / "cloudflared" / "cloudflared"; }

}  // namespace

int main() {
  const char* releases_env = std::getenv("TARNOWICK_TEST_RELEASES_HTTP");
  if (!releases_env) {
    std::fprintf(stderr, "source the peers' env (with the release stand-in) first\n");
    return 2;
  }
  const std::string releases = releases_env;
  const long rounds = bench::env_number("BENCH_ROUNDS", 5);
  const long mib = bench::env_number("BENCH_ASSET_MIB", 64);
  bench::TempDir dir("tunnel-bench");
  ::unsetenv("TARNOWICK_CLOUDFLARED_DIR");
  ::setenv("TARNOWICK_CLOUDFLARED_MODE", "ok", 1);

  // The asset: random bytes, served in place of the stand-in for the install measure.
  const fs::path asset = dir.path / "asset";
  {
    std::ofstream out(asset, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 16);
    for (long i = 0; i < mib * 2; ++i) {  // 512 KiB a block
      for (auto& w : block) w = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
    }
  }
  post_release(releases, R"({"faults":{},"assets":[{"name":"cloudflared-linux-amd64","path":")" + asset.string() + R"("}]})");
  const std::string url = releases + "/cloudflare/cloudflared/releases/download/2025.11.1/cloudflared-linux-amd64";

  bench::Measure install{"install 64 MiB asset"};
  for (long round = 0; round < rounds; ++round) {
    auto ours = [&] {
      commands::CloudflaredInstallSettings settings{.tools_dir = dir.path / "bin", .api_base = releases, .download_base = releases};
      auto page = std::make_shared<CountingPage>();
      auto channel = std::make_shared<dispatch::Channel>(page, 1);
      bench::MemoryGrowth growth;
      growth.start();
      install.ours.push_back(bench::seconds_of([&] {
        auto done = bench::run(commands::install_cloudflared(channel, settings));
        if (!done) throw std::runtime_error("install failed: " + done.error().display());
      }));
      install.growth_mib.push_back(growth.mib());
    };
    auto anchor = [&] {
      auto file = (dir.path / "curl-copy").string();
      install.anchor.push_back(bench::seconds_of([&] {
        bench::run_tool("sh", {"-c", "curl -sL -o \"$1\" \"$2\" && sha256sum \"$1\" >/dev/null", "sh", file, url});
      }));
    };
    bench::take_turns(round, ours, anchor);
  }
  post_release(releases, R"({"faults":{},"assets":[{"name":"cloudflared-linux-amd64","path":")" + standin().string() + R"("}]})");

  constexpr int kPorts = 50;
  bench::Measure ports{"50 ports to the last active"};
  for (long round = 0; round < rounds; ++round) {
    auto ours = [&] {
      auto app = state::make_app_state();
      auto page = std::make_shared<CountingPage>();
      auto channel = std::make_shared<dispatch::Channel>(page, 1);
      std::vector<commands::TunnelPort> list;
      for (int i = 1; i <= kPorts; ++i) list.push_back({"127.0.0.1", static_cast<std::uint16_t>(20000 + i), 80});
      commands::TunnelSettings settings{.executable = standin(), .domain = {}};
      ports.ours.push_back(bench::seconds_of([&] {
        auto created = bench::run(commands::create_tunnels(app, "bench", list, channel, settings));
        if (!created) throw std::runtime_error("create failed: " + created.error().display());
        page->wait_active(kPorts);
      }));
      bench::run(state::stop_tunnels_on_exit(app, std::chrono::seconds(5)));
    };
    auto anchor = [&] {
      auto banners = (dir.path / "banners").string();
      fs::create_directories(banners);
      const std::string script =
          "cd \"$2\" && pids=; for i in $(seq 50); do \"$1\" tunnel --url http://127.0.0.1:$((20000+i)) 2>b$i & pids=\"$pids $!\"; done;"
          " for i in $(seq 50); do until grep -q 'trycloudflare.com ' b$i 2>/dev/null; do :; done; done; kill -9 $pids";
      ports.anchor.push_back(bench::seconds_of([&] { bench::run_tool("bash", {"-c", script, "sh", standin().string(), banners}); }));
      fs::remove_all(banners);
    };
    bench::take_turns(round, ours, anchor);
  }

  // A flood after the address: the core keeps ten lines, whatever the client writes.
  {
    ::setenv("TARNOWICK_CLOUDFLARED_MODE", "flood", 1);
    ::setenv("TARNOWICK_CLOUDFLARED_DIR", dir.path.c_str(), 1);
    auto app = state::make_app_state();
    auto page = std::make_shared<CountingPage>();
    auto channel = std::make_shared<dispatch::Channel>(page, 1);
    commands::TunnelSettings settings{.executable = standin(), .domain = {}};
    bench::MemoryGrowth growth;
    growth.start();
    auto took = bench::seconds_of([&] {
      bench::run(commands::create_tunnels(app, "flood", {{"127.0.0.1", 20999, 80}}, channel, settings));
      page->wait_active(1);
      // The stand-in records its call once it has written every line.
      while (!fs::exists(dir.path / "calls")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    std::printf("%-28s 1000000 lines after the address in %.2f s, memory growth %.1f MiB (goal <= 8 MiB)\n", "flood", took,
                growth.mib());
    bench::run(state::stop_tunnels_on_exit(app, std::chrono::seconds(5)));
  }

  bench::print_load();
  install.print(1.2);
  ports.print(1.5);
  return 0;
}
