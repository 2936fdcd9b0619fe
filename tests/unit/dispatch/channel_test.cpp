/*
 * Checks the order and numbering of what a dispatch::Channel hands to its page. Messages, byte
 * blocks and ready-written JSON share one counter that starts at 0, and closing or destroying the
 * channel adds an end mark carrying the number of messages sent. A recording page stands in for
 * the window and keeps the deliveries in arrival order.
 */
#include "dispatch/channel.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace channel_cases {

// The delivering methods lock because one test sends from several threads. The tests read the list
// without the lock, after the senders have been joined.
struct RecordingPage : dispatch::PageTarget {
  std::mutex mutex;
  std::vector<dispatch::Json> deliveries;
  void answer(std::uint64_t, bool, dispatch::Json) override {}
  void deliver(std::uint32_t, dispatch::Json payload) override {
    std::lock_guard lock(mutex);
    deliveries.push_back(std::move(payload));
  }
  void deliver_bytes(std::uint32_t, std::uint32_t index, std::string bytes) override {
    std::lock_guard lock(mutex);
    deliveries.push_back({{"index", index}, {"bytes", bytes}});
  }
  std::string window_label() const override { return "main"; }
};

// Three messages take indices 0 to 2, so the end mark carries 3, which lets the receiver notice a
// message still outstanding.
TEST(Channel, MessagesAreIndexedAndEndMarkCountsThem) {
  auto page = std::make_shared<RecordingPage>();
  {
    dispatch::Channel ch(page, 7);
    ch.send("a");
    ch.send_bytes("\x01\x02");
    ch.send(dispatch::Json{{"k", 1}});
  }  // letting go sends the end mark
  ASSERT_EQ(page->deliveries.size(), 4u);
  EXPECT_EQ(page->deliveries[0], (dispatch::Json{{"index", 0}, {"message", "a"}}));
  EXPECT_EQ(page->deliveries[1]["index"], 1);
  EXPECT_EQ(page->deliveries[2]["index"], 2);
  EXPECT_EQ(page->deliveries[3], (dispatch::Json{{"end", true}, {"index", 3}}));
}

TEST(Channel, AMessageWrittenAsTextTakesItsPlaceInTheOrder) {
  auto page = std::make_shared<RecordingPage>();
  {
    dispatch::Channel ch(page, 7);
    ch.send("a");
    // The callback writes the message's JSON itself, but the channel still supplies index 1 and
    // the envelope.
    ch.send_written(0, [](std::string& out) { out += R"({"type":"Result","n":[1,2]})"; });
    ch.send("b");
  }
  ASSERT_EQ(page->deliveries.size(), 4u);
  EXPECT_EQ(page->deliveries[1], dispatch::Json::parse(R"({"index":1,"message":{"type":"Result","n":[1,2]}})"));
  EXPECT_EQ(page->deliveries[2]["index"], 2);
  EXPECT_EQ(page->deliveries[3], (dispatch::Json{{"end", true}, {"index", 3}}));
}

// The late message and the second close must leave no trace, not even a second end mark.
TEST(Channel, NothingIsSentAfterClose) {
  auto page = std::make_shared<RecordingPage>();
  dispatch::Channel ch(page, 1);
  ch.close();
  ch.send("late");
  ch.close();
  ASSERT_EQ(page->deliveries.size(), 1u);
  EXPECT_EQ(page->deliveries[0], (dispatch::Json{{"end", true}, {"index", 0}}));
}

TEST(Channel, ConcurrentSendersGetDistinctIndicesDeliveredInOrder) {
  auto page = std::make_shared<RecordingPage>();
  auto ch = std::make_shared<dispatch::Channel>(page, 3);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([ch] {
      for (int i = 0; i < 250; ++i) ch->send(i);
    });
  for (auto& t : threads) t.join();
  ch->close();
  // Four threads sending 250 messages each make 1000, plus the end mark.
  ASSERT_EQ(page->deliveries.size(), 1001u);
  // Position must equal index, so taking a number and delivering the message have to be one step;
  // otherwise a later number could overtake an earlier one.
  for (std::size_t i = 0; i < 1000; ++i) EXPECT_EQ(page->deliveries[i]["index"], i);
  EXPECT_EQ(page->deliveries.back()["index"], 1000);
}

}  // namespace channel_cases
