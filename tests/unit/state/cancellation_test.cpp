// The cancellation registry: stop commands fire by id, a re-registration
// stops the earlier task, and a task that ends removes only its own entry.
#include "../../peers/engine_test_support.hpp"

#include "state/app_state.hpp"
#include "state/close_channel.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace cancellation_cases {

using namespace engine_test;
using state::ChannelKind;

// Drives the cancellation registry of a fresh app state from the test thread, with helpers that
// run small coroutines to register a sender, close an id or look into one kind's map. A test keeps
// the receiving half of each one-shot pair and reads done() on it to learn that its sender was
// fired or dropped. Closing by id alone ends whatever holds the id, while closing with a
// registration ends the entry only if that registration still holds it. The last test covers the
// cleanup of a pod terminal, which clears several session maps as well as the signal.
class CancellationRegistry : public ::testing::Test {
 protected:
  // Coroutines take AppState by value, yet an entry made through one copy is visible through
  // another, so the tests rely on copies sharing their maps.
  state::AppState app = state::make_app_state();

  bool registered(ChannelKind kind, const std::string& id) {
    // The lambda captures nothing: arguments are copied into the coroutine's frame, while captures
    // would stay behind in the temporary lambda object.
    return run([](state::AppState s, ChannelKind k, std::string i) -> asio::awaitable<bool> {
      auto map = co_await state::channel_map(s, k).lock();
      co_return map->contains(i);
    }(app, kind, id));
  }
  // The returned registration stands for this one entry, not for the id. Tests that close by id
  // alone may drop it.
  state::ChannelRegistration reg(ChannelKind kind, std::string id, util::OneshotSender tx) {
    return run(state::register_channel(app, kind, std::move(id), std::move(tx)));
  }
  // Passes no registration, so it ends whichever task holds the id now. Success is expected for
  // unknown ids too, so each call also checks that.
  void close(ChannelKind kind, std::string id) {
    auto r = run(state::close_channel(app, kind, id));
    EXPECT_TRUE(r.ok());
  }
};

TEST_F(CancellationRegistry, EachKindSelectsItsOwnMemberInKindOrder) {
  auto& maps = *app.cancel_signals;
  // Addresses are compared, not contents, because maps that are all empty would look alike.
  const std::vector<std::pair<ChannelKind, const void*>> expected = {
      {ChannelKind::Terminal, &maps[0]},    {ChannelKind::Stats, &maps[1]},       {ChannelKind::Logs, &maps[2]},
      {ChannelKind::Events, &maps[3]},      {ChannelKind::PullImage, &maps[4]},   {ChannelKind::Backup, &maps[5]},
      {ChannelKind::Upgrade, &maps[6]},     {ChannelKind::K8sTerminal, &maps[7]}, {ChannelKind::K8sLogs, &maps[8]},
      {ChannelKind::K8sEvents, &maps[9]},   {ChannelKind::PortForward, &maps[10]}, {ChannelKind::K8sWatch, &maps[11]},
  };
  // Stops the test if the number of kinds changes without a matching row above.
  ASSERT_EQ(expected.size(), state::channel_kind_count);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The enumerator's value is the index into the array: Backup, for example, must be 5 and
    // select maps[5]. Reordering the enumerators breaks this.
    EXPECT_EQ(static_cast<std::size_t>(expected[i].first), i);
    EXPECT_EQ(&state::channel_map(app, expected[i].first), expected[i].second) << "kind " << i;
  }
}

TEST_F(CancellationRegistry, ClosingFiresOnceAndClosingAgainOrUnknownIdsSucceedsQuietly) {
  close(ChannelKind::Logs, "never-registered");
  close(ChannelKind::Events, std::string(state::kEventsMonitorId));

  auto [tx, rx] = util::make_oneshot();
  reg(ChannelKind::Logs, "c1", std::move(tx));
  EXPECT_TRUE(registered(ChannelKind::Logs, "c1"));
  // Still pending here, so the done() seen after the close is the effect of the close.
  EXPECT_FALSE(rx.done());
  close(ChannelKind::Logs, "c1");
  EXPECT_TRUE(rx.done());
  EXPECT_FALSE(registered(ChannelKind::Logs, "c1"));
  // The first close removed the entry, so this one meets an unknown id and must still succeed.
  close(ChannelKind::Logs, "c1");
}

TEST_F(CancellationRegistry, TheSameIdUnderTwoKindsIsTwoEntries) {
  auto a = util::make_oneshot();
  auto b = util::make_oneshot();
  reg(ChannelKind::Stats, "same", std::move(a.sender));
  reg(ChannelKind::Logs, "same", std::move(b.sender));
  // Maps are kept per kind, so ending "same" under Stats must leave the Logs entry both unfired
  // and registered.
  close(ChannelKind::Stats, "same");
  EXPECT_TRUE(a.receiver.done());
  EXPECT_FALSE(b.receiver.done());
  EXPECT_TRUE(registered(ChannelKind::Logs, "same"));
}

TEST_F(CancellationRegistry, ReRegisteringFiresTheOldSenderAndTheNewOneKeepsTheId) {
  auto first = util::make_oneshot();
  auto second = util::make_oneshot();
  auto r1 = reg(ChannelKind::PullImage, "task", std::move(first.sender));
  auto r2 = reg(ChannelKind::PullImage, "task", std::move(second.sender));
  // Kind and id are equal, yet the registrations differ. That difference lets a later close tell
  // the old entry from the new one.
  EXPECT_NE(r1, r2);
  EXPECT_TRUE(first.receiver.done());
  EXPECT_FALSE(second.receiver.done());
  // Closing by id now reaches the second sender, which shows that the map holds the replacement.
  close(ChannelKind::PullImage, "task");
  EXPECT_TRUE(second.receiver.done());
}

// Two real tasks under one id: the first is stopped by the second's
// registration and, on its way out, closes its own registration. That must
// not cancel the second task, which only its stop command ends.
TEST_F(CancellationRegistry, AnEndingTaskDoesNotCancelTheTaskThatTookItsIdOver) {
  auto task = [](state::AppState s, std::string name, std::promise<void>* registered,
                 std::atomic<int>* ended) -> asio::awaitable<std::string> {
    auto [tx, rx] = util::make_oneshot();
    auto mine = co_await state::register_channel(s, ChannelKind::PullImage, "pull-1", std::move(tx));
    // Set only once the registration is complete, so whoever waits on the promise knows that this
    // task holds the id.
    registered->set_value();
    co_await rx.wait();  // the work would run beside this wait
    // Passing the task's own registration limits the close to its own entry. When the first task
    // gets here, the id already belongs to the second, whose entry must stay.
    co_await state::close_channel(s, ChannelKind::PullImage, "pull-1", mine);
    ++*ended;
    co_return name;
  };
  std::atomic<int> ended{0};
  std::promise<void> first_in, second_in;
  auto first = asio::co_spawn(runtime::io(), task(app, "first", &first_in, &ended), asio::use_future);
  // Fixes the order of the two registrations. Without this wait the second task could register
  // first and the roles would swap.
  first_in.get_future().wait();
  auto second = asio::co_spawn(runtime::io(), task(app, "second", &second_in, &ended), asio::use_future);
  second_in.get_future().wait();

  ASSERT_EQ(first.wait_for(10s), std::future_status::ready) << "the re-registration stopped the first task";
  EXPECT_EQ(first.get(), "first");
  EXPECT_EQ(ended.load(), 1);
  EXPECT_TRUE(registered(ChannelKind::PullImage, "pull-1")) << "the second task's entry is still there";
  // Here the wait is meant to run out: a ready future would mean that the first task's exit had
  // cancelled the second.
  EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout) << "the second task still runs";

  close(ChannelKind::PullImage, "pull-1");  // its stop command
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(second.get(), "second");
  EXPECT_FALSE(registered(ChannelKind::PullImage, "pull-1"));
}

TEST_F(CancellationRegistry, ClosingAStaleRegistrationLeavesTheCurrentOne) {
  auto old_one = util::make_oneshot();
  auto r_old = reg(ChannelKind::Upgrade, "c", std::move(old_one.sender));
  auto new_one = util::make_oneshot();
  auto r_new = reg(ChannelKind::Upgrade, "c", std::move(new_one.sender));
  // A stale registration is no error: the call succeeds and changes nothing.
  EXPECT_TRUE(run(state::close_channel(app, ChannelKind::Upgrade, "c", r_old)).ok());
  EXPECT_FALSE(new_one.receiver.done());
  EXPECT_TRUE(registered(ChannelKind::Upgrade, "c"));
  // With the current registration the close fires the sender and removes the entry, just as
  // closing by id does.
  EXPECT_TRUE(run(state::close_channel(app, ChannelKind::Upgrade, "c", r_new)).ok());
  EXPECT_TRUE(new_one.receiver.done());
  EXPECT_FALSE(registered(ChannelKind::Upgrade, "c"));
}

TEST_F(CancellationRegistry, PodTerminalCleanupRemovesWhatIsThereAndClosesTheSignal) {
  // The flags choose what exists for "s1" before the cleanup: in_a fills pod_names, in_b fills
  // cluster_ids, and registered adds the cancel signal.
  struct Case {
    const char* name;
    bool in_sessions, in_meta, in_a, in_b, registered;
  };
  // All cases share one app state, so anything a cleanup left behind would show up in the next
  // case's sizes.
  for (const Case& c : {Case{"everywhere", true, true, true, true, true},
                        Case{"only cluster_ids", false, false, false, true, false},
                        Case{"only cluster_ids and signal", false, false, false, true, true}}) {
    SCOPED_TRACE(c.name);
    auto oneshot = util::make_oneshot();
    run([](state::AppState s, Case c, util::OneshotSender tx) -> asio::awaitable<void> {
      auto pods = co_await s.pod_terminals->lock();
      if (c.in_sessions) pods->sessions["s1"] = std::make_shared<state::TerminalSession>(state::TerminalWrite{});
      if (c.in_meta) pods->records["s1"] = {};
      if (c.in_a) pods->pod_names["s1"] = "pod";
      if (c.in_b) pods->cluster_ids["s1"] = "container";
      // A second session shows that the cleanup goes by id. Writing the same key in each case
      // keeps its count at one.
      pods->cluster_ids["other"] = "kept";
      // Releases the session maps before the next co_await, so their lock is not held while
      // registering.
      pods.unlock();
      // If the case registers nothing, tx is destroyed with the coroutine, and the receiver
      // reports done for that reason instead.
      if (c.registered) co_await state::register_channel(s, ChannelKind::K8sTerminal, "s1", std::move(tx));
    }(app, c, std::move(oneshot.sender)));

    run(state::cleanup_k8s_terminal(app, "s1"));

    auto sizes = run([](state::AppState s) -> asio::awaitable<std::vector<std::size_t>> {
      std::vector<std::size_t> out;
      auto pods = co_await s.pod_terminals->lock();
      out.push_back(pods->sessions.size());
      out.push_back(pods->records.size());
      out.push_back(pods->pod_names.size());
      out.push_back(pods->cluster_ids.size());
      co_return out;
    }(app));
    // The sizes come in push order: sessions, records, pod_names, cluster_ids. The final 1 is the
    // "other" entry.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 0, 0, 1})) << "only the other session is left";
    EXPECT_TRUE(oneshot.receiver.done()) << "fired, or its unregistered sender was dropped";
    EXPECT_FALSE(registered(ChannelKind::K8sTerminal, "s1"));
  }
}

}  // namespace cancellation_cases
