// The engine daemon's lifecycle: which moves the table allows, what a refused
// move answers and that it changes nothing.
#include "state/wsl_daemon.hpp"

#include "../../peers/engine_test_support.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace wsl_daemon_cases {

using state::DaemonState;
using S = DaemonState;

// Holds the daemon's transition table against a full list of allowed moves, then drives real
// daemon objects through it. A new daemon starts in Idle; a move answers nothing when accepted and
// a message when refused, leaving the state as it was. The monitor's restart claim is checked on
// top of that, as a step that tests the state and moves to Starting in one call. The last test
// covers the stop signal that a daemon keeps for its current monitor.
TEST(DaemonTransitions, OnlyTheListedMovesAreAllowed) {
  const std::set<std::pair<S, S>> allowed = {
      {S::Idle, S::Starting},     {S::Idle, S::Running},      {S::Idle, S::Degraded},
      {S::Starting, S::Idle},     {S::Starting, S::Running},  {S::Starting, S::Degraded},
      {S::Running, S::Degraded},  {S::Running, S::Stopping},  {S::Degraded, S::Idle},
      {S::Degraded, S::Starting}, {S::Degraded, S::Running},  {S::Degraded, S::Stopping},
      {S::Stopping, S::Idle},     {S::Stopping, S::Degraded},
  };
  const S all[] = {S::Idle, S::Starting, S::Running, S::Degraded, S::Stopping};
  // All 25 pairs are tried, so the 11 moves not in the set, among them each state to itself, must
  // be refused.
  for (S from : all)
    for (S to : all)
      EXPECT_EQ(state::daemon_transition_allowed(from, to), allowed.count({from, to}) == 1)
          << state::daemon_state_name(from) << " -> " << state::daemon_state_name(to);
}

TEST(DaemonTransitions, ARefusalNamesBothStatesAndKeepsTheState) {
  state::WslDaemon daemon;
  EXPECT_EQ(engine_test::run(daemon.transition(S::Stopping)), "Invalid daemon state transition: Idle -> Stopping");
  EXPECT_EQ(engine_test::run(daemon.state()), S::Idle);
  EXPECT_EQ(engine_test::run(daemon.transition(S::Running)), std::nullopt);
  // Asking for the current state is refused too, so a caller cannot treat a repeated request as
  // done.
  EXPECT_EQ(engine_test::run(daemon.transition(S::Running)), "Invalid daemon state transition: Running -> Running");
  EXPECT_EQ(engine_test::run(daemon.transition(S::Starting)), "Invalid daemon state transition: Running -> Starting");
  EXPECT_EQ(engine_test::run(daemon.state()), S::Running);
  EXPECT_EQ(state::daemon_state_wire(S::Degraded), "degraded");
}

// The monitor restarts only an engine it finds Running or Degraded, and its
// claim leaves Starting behind, so a start that begins after it is refused.
TEST(DaemonTransitions, TheMonitorClaimsARestartOnlyFromRunningOrDegraded) {
  struct Case {
    // The steps are made through `transition`, so each must itself be an allowed move: Stopping,
    // for instance, is reached by way of Running.
    std::vector<S> path;  // from Idle
    bool claimed;
    S after;
  };
  const Case cases[] = {
      {{S::Running}, true, S::Starting},
      {{S::Degraded}, true, S::Starting},
      {{S::Starting}, false, S::Starting},  // a start of the command under way
      {{S::Running, S::Stopping}, false, S::Stopping},
      {{}, false, S::Idle},  // stopped meanwhile
  };
  for (const auto& c : cases) {
    state::WslDaemon daemon;
    for (S step : c.path) ASSERT_EQ(engine_test::run(daemon.transition(step)), std::nullopt);
    // A refused claim answers false, not a message, and leaves the state alone: Idle stays Idle,
    // so a stopped engine is not brought back.
    EXPECT_EQ(engine_test::run(daemon.claim_restart()), c.claimed) << state::daemon_state_name(c.after);
    EXPECT_EQ(engine_test::run(daemon.state()), c.after);
  }
  state::WslDaemon daemon;
  engine_test::run(daemon.transition(S::Running));
  ASSERT_TRUE(engine_test::run(daemon.claim_restart()));
  // After the claim the state is Starting, and Starting to Starting is no allowed move; that is
  // what keeps a second start out.
  EXPECT_EQ(engine_test::run(daemon.transition(S::Starting)), "Invalid daemon state transition: Starting -> Starting");
  EXPECT_FALSE(engine_test::run(daemon.claim_restart())) << "a second monitor's cycle";
}

TEST(DaemonWatchdog, ANewMonitorFiresTheStopOfTheOneBefore) {
  state::WslDaemon daemon;
  auto [first_stop, first] = util::make_oneshot();
  auto [second_stop, second] = util::make_oneshot();
  // The daemon takes over the sender, while the test keeps the receiver to see what happens to it.
  engine_test::run(daemon.replace_watchdog(std::move(first_stop)));
  engine_test::run(daemon.replace_watchdog(std::move(second_stop)));
  // The outcome must be `fired`: destroying the old sender without firing it would end the wait as
  // `dropped`.
  EXPECT_EQ(engine_test::run(first.wait()), util::OneshotOutcome::fired);
  engine_test::run(daemon.stop_watchdog());
  EXPECT_EQ(engine_test::run(second.wait()), util::OneshotOutcome::fired);
}

}  // namespace wsl_daemon_cases
