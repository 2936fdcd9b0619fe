// 25 pages of a web API search through `search_hub_images` (the shared client:
// one TLS handshake, one kept connection) against one curl run fetching the
// same 25 addresses on one connection, on the peers' web API stand-in.
//
//   source DIR/env        # peers with the hub stand-ins
//   build/bench/hub_search_bench            # BENCH_ROUNDS=5 by default
#include "command_call.hpp"
#include "turns.hpp"

#include "commands/hub.hpp"
#include "registry/hub_api.hpp"
#include "registry/public_registry.hpp"

#include <cstdio>

namespace {

constexpr int kPages = 25;

}  // namespace

int main() {
  const char* api = std::getenv("TARNOWICK_TEST_HUB_API");
  const char* ca = std::getenv("TARNOWICK_TEST_CA");
  if (!api || !ca) {
    std::fprintf(stderr, "source the peers' env (with the hub stand-ins) first\n");
    return 2;
  }
  registry::PublicRegistry settings = registry::public_registry();
  settings.hub_api = api;
  settings.ca_file = ca;
  registry::set_public_registry(settings);

  bench::Commands commands;
  commands::register_hub_commands(commands.table);
  // The same pages for both: page 1 of 25 different one-result searches.
  std::vector<std::string> urls;
  for (int i = 1; i <= kPages; ++i)
    urls.push_back(registry::hub_search_url(api, "app-" + std::string(i < 10 ? "0" : "") + std::to_string(i), 1, 25));

  const long rounds = bench::env_number("BENCH_ROUNDS", 5);
  bench::Measure measure{"25 search pages"};
  for (long round = 0; round < rounds; ++round) {
    auto ours = [&] {
      bench::MemoryGrowth growth;
      growth.start();
      measure.ours.push_back(bench::seconds_of([&] {
        for (int i = 1; i <= kPages; ++i) {
          auto answer = commands.call("search_hub_images",
                                      R"({"query":"app-)" + std::string(i < 10 ? "0" : "") + std::to_string(i) + R"("})");
          if (!answer.ok) throw std::runtime_error("search failed: " + util::dump_json(answer.value()));
        }
      }));
      measure.growth_mib.push_back(growth.mib());
    };
    auto anchor = [&] {
      // One curl process, every address on one connection.
      std::vector<std::string> args;
      for (std::size_t i = 0; i < urls.size(); ++i) {
        if (i) args.push_back("--next");
        args.insert(args.end(), {"-s", "-o", "/dev/null", "--cacert", ca, "-A", "Tarnowick", urls[i]});
      }
      measure.anchor.push_back(bench::seconds_of([&] { bench::run_tool("curl", args); }));
    };
    bench::take_turns(round, ours, anchor);
  }
  bench::print_load();
  measure.print(1.2);
  return 0;
}
