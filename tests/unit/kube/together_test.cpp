// Requests sent together: started at once, awaited until all answered, the
// first failure in the order given decides.
#include "../../peers/engine_test_support.hpp"

#include "kube/error.hpp"
#include "kube/together.hpp"
#include "util/oneshot.hpp"

#include <gtest/gtest.h>

namespace together_cases {

using namespace engine_test;

asio::awaitable<int> value(int n) { co_return n; }
asio::awaitable<int> failing(std::string text) {
  throw kube::KubeError::request(std::move(text));
  co_return 0;
}
// Answers only once the other call has started and fired the signal: run one after the other, it would wait forever.
asio::awaitable<std::string> waiting(util::OneshotReceiver rx) {
  co_await rx.wait();
  co_return "after";
}
asio::awaitable<int> firing(util::OneshotSender tx) {
  tx.fire();
  co_return 7;
}
// Fails only after the other call (which fails at once) has answered: the order given decides, not the time.
asio::awaitable<int> failing_late(util::OneshotReceiver rx) {
  co_await rx.wait();
  throw kube::KubeError::request("primary");
  co_return 0;
}
asio::awaitable<int> failing_first(util::OneshotSender tx) {
  tx.fire();
  throw kube::KubeError::request("secondary");
  co_return 0;
}

std::string error_of(asio::awaitable<std::tuple<int, int>> calls) {
  try {
    run(std::move(calls));
  } catch (const kube::KubeError& e) {
    return e.what();
  }
  return "no error";
}

TEST(Together, AllAnswersThenTheFirstFailureInOrder) {
  EXPECT_EQ(run(kube::together(value(1), value(2))), std::make_tuple(1, 2));
  {
    auto [tx, rx] = util::make_oneshot();
    EXPECT_EQ(run(kube::together(waiting(std::move(rx)), firing(std::move(tx)))), std::make_tuple(std::string("after"), 7));
  }
  EXPECT_EQ(error_of(kube::together(failing("pod"), value(2))), "pod");
  EXPECT_EQ(error_of(kube::together(value(1), failing("events"))), "events");
  auto [tx, rx] = util::make_oneshot();
  EXPECT_EQ(error_of(kube::together(failing_late(std::move(rx)), failing_first(std::move(tx)))), "primary");
}

}  // namespace together_cases
