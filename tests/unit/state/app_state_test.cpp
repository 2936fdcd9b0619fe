// The shared application state: copies share members, initial values, and
// members that do not hold each other up.
#include "../../peers/engine_test_support.hpp"

#include "state/app_state.hpp"

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <future>

namespace app_state_cases {

using namespace engine_test;

// Checks the state object that the application's parts share, from the test thread, with run
// driving each coroutine to its result. The object is a set of pointers, so a copy refers to the
// same members, and values set through one copy are seen through another. Members have their own
// locks, which is why an operation that holds one of them for long leaves the others free.
TEST(AppState, StartsWithTheDocumentedValues) {
  auto app = state::make_app_state();
  auto result = run(state::get_current_container_id_value(app));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(dispatch::serialize_app_error(result.error()).dump(),
            R"({"type":"WithoutContainerId","message":"Without container id"})");

  // The state is a parameter and not a capture: parameters are kept in the coroutine's frame,
  // while captures live in the lambda object, which may be gone when the coroutine resumes.
  run([](state::AppState s) -> asio::awaitable<void> {
    auto dns = co_await s.dns->status();
    EXPECT_EQ(dns.suffix, "k8s.local");
    EXPECT_EQ(dns.port, 5353);
    EXPECT_TRUE(dns.records.empty());
    EXPECT_FALSE(dns.running);
    auto clients = co_await s.clients->lock();
    EXPECT_EQ(clients->current, state::DockerClient(state::LocalClient{"LOCALHOST", std::nullopt}));
    EXPECT_TRUE(clients->engines.empty());
    // Released before the next member is locked, so no two are held at once.
    clients.unlock();
    auto wsl = co_await s.wsl_daemon->lock();
    EXPECT_EQ(wsl->state, state::DaemonState::Idle);
    EXPECT_FALSE(wsl->port.has_value());
    wsl.unlock();
    EXPECT_FALSE((co_await s.scan_cancel->lock())->has_value());
    EXPECT_NE(s.event_storage, nullptr);
  }(app));
}

TEST(AppState, CopiesShareEveryMemberAndOutliveEachOther) {
  auto app = state::make_app_state();
  // An optional, so the copy can be destroyed further down while app lives on.
  std::optional<state::AppState> copy = state::clone_app_state(app);
  EXPECT_EQ(copy->clients.get(), app.clients.get());
  EXPECT_EQ(copy->wsl_daemon.get(), app.wsl_daemon.get());

  run(state::set_current_container_id_value(*copy, "abc"));
  auto seen = run(state::get_current_container_id_value(app));
  ASSERT_TRUE(seen.ok());
  EXPECT_EQ(seen.value(), "abc");

  run([](state::AppState s) -> asio::awaitable<void> {
    (co_await s.container_terminals->lock())->exec_ids["c"] = "exec-1";
  }(*copy));
  copy.reset();
  auto exec = run([](state::AppState s) -> asio::awaitable<std::string> {
    co_return (co_await s.container_terminals->lock())->exec_ids.at("c");
  }(app));
  EXPECT_EQ(exec, "exec-1") << "dropping a copy keeps the values";
}

TEST(AppState, AMemberHeldByALongOperationDoesNotDelayOthers) {
  auto app = state::make_app_state();
  std::promise<void> holding;
  auto release = util::make_oneshot();
  auto slow = asio::co_spawn(
      runtime::io(),
      [](state::AppState s, std::promise<void>* holding, util::OneshotReceiver rx) -> asio::awaitable<void> {
        auto clients = co_await s.clients->lock();
        holding->set_value();
        co_await rx.wait();  // a slow engine call while holding the lock
      }(app, &holding, std::move(release.receiver)),
      asio::use_future);
  // Waits until the lock is really held. Without this the calls below could run before the slow
  // operation starts and would prove nothing.
  holding.get_future().wait();

  // If both members shared a lock, this call would wait for the release that comes only later; the
  // limit turns that into a failure.
  run(state::set_current_container_id_value(app, "x"), std::chrono::seconds(5));
  EXPECT_EQ(run(state::get_current_container_id_value(app)).value(), "x");
  EXPECT_FALSE(app.clients->try_lock()) << "the slow holder still holds its member";

  release.sender.fire();
  // The lock is given up when the coroutine ends, so its end is awaited before try_lock is tried
  // again.
  ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(app.clients->try_lock());
}

TEST(CurrentContainer, TheLastSetWinsAndAnyTextIsKept) {
  auto app = state::make_app_state();
  // An id is not checked against real containers, and each pass overwrites the value of the one
  // before.
  for (const char* id : {"", "no-such-container", "first", "second"}) {
    run(state::set_current_container_id_value(app, id));
    auto got = run(state::get_current_container_id_value(app));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), id);
  }
}

}  // namespace app_state_cases
