// One pass of the idle-forward reaper over forwards that were never started:
// which connections it takes, and what it forgets with them.
#include "../peers/engine_test_support.hpp"

#include "state/client_registry.hpp"
#include "state/idle_forward_reaper.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace idle_forward_reaper_cases {

using namespace engine_test;
using Clock = std::chrono::steady_clock;

TEST(IdleForwardReaper, TakesIdleForwardsOfOtherConnectionsOnly) {
  state::AppState app = state::make_app_state();
  const auto now = Clock::now();
  struct Entry {
    std::string key;
    std::optional<Clock::duration> age;  // none: never stamped
    bool reaped;
  } entries[] = {
      {"me@current:22", std::chrono::hours(5), false},   // the connection in use
      {"me@exact:22", std::chrono::seconds(300), false},  // exactly the limit is not idle
      {"me@older:22", std::chrono::seconds(301), true},
      {"me@unstamped:22", std::nullopt, true},
      {"me@ahead:22", -std::chrono::seconds(30), false},  // a stamp after now counts as just used
      {"me@fresh:22", std::chrono::seconds(1), false},
  };
  {
    auto maps = app.clients->try_lock();
    (*maps)->current = state::RemoteClient{"me@current:22", "http://127.0.0.1:30001"};
    for (const auto& e : entries) {
      forward::SshHost host;
      (*maps)->forwards[e.key] = std::make_shared<state::ForwardHandle>(forward::ForwardClient(host, 30000));
      (*maps)->engines[e.key] = nullptr;
      (*maps)->runtime_contexts[e.key] = {};
      if (e.age) (*maps)->last_used[e.key] = now - *e.age;
    }
  }
  auto reaped = run(state::reap_idle_forwards_once(app, now));
  std::sort(reaped.begin(), reaped.end());
  EXPECT_EQ(reaped, (std::vector<std::string>{"me@older:22", "me@unstamped:22"}));

  auto maps = app.clients->try_lock();
  for (const auto& e : entries) {
    EXPECT_EQ((*maps)->forwards.contains(e.key), !e.reaped) << e.key;
    EXPECT_EQ((*maps)->engines.contains(e.key), !e.reaped) << e.key;
    EXPECT_EQ((*maps)->runtime_contexts.contains(e.key), !e.reaped) << e.key;
    EXPECT_EQ((*maps)->last_used.contains(e.key), !e.reaped && e.age.has_value()) << e.key;
  }
}

}  // namespace idle_forward_reaper_cases
