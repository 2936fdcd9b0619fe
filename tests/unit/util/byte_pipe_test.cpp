// The pipe between the runtime and a blocking thread: order, the bound on
// what it holds, and both ways of ending early.
#include "util/byte_pipe.hpp"

#include "../../peers/engine_test_support.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace byte_pipe_cases {

namespace asio = boost::asio;

TEST(BytePipe, CarriesChunksInOrderAcrossThreads) {
  // The bound is far below the 200 chunks sent, so the writer can finish only if the reader keeps
  // taking them out.
  auto pipe = std::make_shared<util::BytePipe>(10);
  std::string got;
  std::thread reader([&] {
    while (auto c = pipe->pop()) got += *c;
  });
  // A coroutine lambda's captures live in the lambda object, so the pipe comes in as a parameter,
  // which the coroutine frame owns.
  auto write = [](std::shared_ptr<util::BytePipe> p) -> asio::awaitable<void> {
    for (int i = 0; i < 200; ++i) {
      std::string chunk = std::to_string(i) + ",";
      EXPECT_TRUE(co_await p->async_push(std::move(chunk)));
    }
    // Ends the reader's loop; without it the join below would wait forever.
    p->finish();
  };
  engine_test::run(write(pipe));
  // Must come before `got` is read, since the reader thread appends to it unguarded.
  reader.join();
  std::string expected;
  for (int i = 0; i < 200; ++i) expected += std::to_string(i) + ",";
  EXPECT_EQ(got, expected);
}

TEST(BytePipe, ABlockingWriterFeedsTheRuntimeAndItsFailureArrivesAfterTheData) {
  auto pipe = std::make_shared<util::BytePipe>(4);
  std::thread writer([&] {
    EXPECT_TRUE(pipe->push("abc"));
    EXPECT_TRUE(pipe->push("def"));
    pipe->fail("disk on fire");
  });
  auto read = [](std::shared_ptr<util::BytePipe> p) -> asio::awaitable<std::string> {
    std::string all;
    try {
      while (auto c = co_await p->async_pop()) all += *c;
      all += "|end";
    } catch (const util::PipeFailed& e) {
      // A plain end would add `|end` instead, so the result shows which way the stream stopped.
      all += std::string("|") + e.what();
    }
    co_return all;
  };
  EXPECT_EQ(engine_test::run(read(pipe)), "abcdef|disk on fire");
  writer.join();
}

TEST(BytePipe, AReaderThatClosesReleasesAWaitingWriter) {
  auto pipe = std::make_shared<util::BytePipe>(1);
  std::atomic<bool> first_in{false};
  std::thread writer([&] {
    EXPECT_TRUE(pipe->push("first"));
    // Set once the first push has returned, so the close cannot overtake it.
    first_in = true;
    EXPECT_FALSE(pipe->push("second")) << "waits for room, then is refused once the reader has closed";
  });
  while (!first_in) std::this_thread::yield();
  pipe->close();
  writer.join();
  EXPECT_TRUE(pipe->closed());
  auto read = [](std::shared_ptr<util::BytePipe> p) -> asio::awaitable<std::optional<std::string>> {
    co_return co_await p->async_pop();
  };
  // `first` was accepted and never popped, yet the pop yields nothing.
  EXPECT_FALSE(engine_test::run(read(pipe))) << "held chunks are dropped";
}

}  // namespace byte_pipe_cases
