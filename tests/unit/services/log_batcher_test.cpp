// The log batcher against a source the test feeds: batch sizes, the 50 ms
// deadline, cancel, the end of the source and its errors, and a page that
// has gone.
#include "services/log_batcher.hpp"

#include "../recording_page.hpp"
#include "../../peers/engine_test_support.hpp"

#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

namespace log_batcher_cases {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using services::RawLogLine;
using testing_support::RecordingPage;

// Lines the test hands over one group at a time; a group with `fail` set
// throws its text, `end` ends the source.
struct Group {
  std::vector<std::string> lines;
  std::optional<std::string> fail;
  bool end = false;
};
using Feed = asio::experimental::channel<void(boost::system::error_code, Group)>;

class FedSource final : public services::LogLineSource {
 public:
  FedSource(std::shared_ptr<Feed> feed, std::shared_ptr<int> closes, std::shared_ptr<std::atomic<int>> reads)
      : feed_(std::move(feed)), closes_(std::move(closes)), reads_(std::move(reads)) {}
  asio::awaitable<std::optional<std::vector<RawLogLine>>> next() override {
    ++*reads_;
    auto group = co_await feed_->async_receive(asio::use_awaitable);
    if (group.fail) throw std::runtime_error(*group.fail);
    if (group.end) co_return std::nullopt;
    std::vector<RawLogLine> out;
    for (auto& l : group.lines) out.push_back({"stdout", l});
    co_return out;
  }
  void close() override {
    ++*closes_;
    feed_->close();
  }

 private:
  std::shared_ptr<Feed> feed_;
  std::shared_ptr<int> closes_;
  std::shared_ptr<std::atomic<int>> reads_;
};

class LogBatcher : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  std::shared_ptr<Feed> feed = std::make_shared<Feed>(runtime::io(), 16);
  std::shared_ptr<int> closes = std::make_shared<int>(0);
  std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
  util::Oneshot signal = util::make_oneshot();
  std::future<void> done;

  void start(std::string prefix = "c1") {
    auto channel = std::make_shared<dispatch::Channel>(page, 7);
    auto source = std::make_unique<FedSource>(feed, closes, reads);
    done = asio::co_spawn(runtime::io(),
                          services::run_log_batcher(std::move(prefix), std::move(channel), std::move(source),
                                                    std::move(signal.receiver)),
                          asio::use_future);
  }
  void give(Group g) {
    auto send = [](std::shared_ptr<Feed> f, Group g) -> asio::awaitable<void> {
      co_await f->async_send(boost::system::error_code{}, std::move(g), asio::use_awaitable);
    };
    engine_test::run(send(feed, std::move(g)));
  }
  static std::vector<std::string> lines(int from, int count) {
    std::vector<std::string> out;
    for (int i = from; i < from + count; ++i) out.push_back("2024-05-01T10:20:30Z line " + std::to_string(i));
    return out;
  }
  // The batches sent so far (the channel's end mark left out).
  std::vector<dispatch::Json> batches() {
    std::vector<dispatch::Json> out;
    for (auto& d : page->deliveries())
      if (d.payload.contains("message")) out.push_back(d.payload["message"]);
    return out;
  }
  std::vector<std::size_t> sizes() {
    std::vector<std::size_t> out;
    for (auto& b : batches()) out.push_back(b["entries"].size());
    return out;
  }
  void finished() { ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << "the batcher did not end"; done.get(); }
};

TEST_F(LogBatcher, ManyLinesAtOnceGoOutInFullBatchesAndTheRestAtTheEnd) {
  start();
  give({lines(1, 120)});
  give({.end = true});
  finished();
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{50, 50, 20}));
  auto all = batches();
  EXPECT_EQ(all[0]["entries"][0]["id"], "c1-1");
  EXPECT_EQ(all[2]["entries"][19]["id"], "c1-120");
  EXPECT_EQ(all[1]["entries"][0]["message"], "line 51");
  EXPECT_EQ(all[0]["is_throttled"], false);
  EXPECT_EQ(*closes, 1) << "the source is closed when the batcher ends";
}

TEST_F(LogBatcher, AFewLinesWaitForTheDeadlineOnly) {
  start();
  auto t0 = std::chrono::steady_clock::now();
  give({lines(1, 3)});
  while (batches().empty() && std::chrono::steady_clock::now() - t0 < 5s) std::this_thread::sleep_for(2ms);
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{3}));
  EXPECT_GE(waited, 45ms) << "held until the deadline";
  // Later lines start a new deadline of their own.
  give({lines(4, 2)});
  give({.end = true});
  finished();
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{3, 2}));
  EXPECT_EQ(batches()[1]["entries"][0]["id"], "c1-4");
}

TEST_F(LogBatcher, CancelSendsWhatIsHeldThenNothing) {
  start();
  give({lines(1, 7)});
  // Once the source is read again the seven lines have reached the batcher.
  while (reads->load() < 2) std::this_thread::yield();
  signal.sender.fire();
  finished();
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{7}));
}

TEST_F(LogBatcher, ASourceWithoutLinesSendsNothing) {
  start();
  give({.end = true});
  finished();
  EXPECT_TRUE(batches().empty());
}

TEST_F(LogBatcher, ASourceErrorEndsTheStreamAfterSendingWhatIsHeldWithTheReason) {
  start();
  give({lines(1, 2)});
  give({.fail = "the engine went away"});
  finished();
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{2}));
  ASSERT_EQ(batches().size(), 1u);
  EXPECT_EQ(batches()[0]["error"], "log stream error: the engine went away") << "the page learns why";
}

TEST_F(LogBatcher, WithNothingHeldTheReasonComesAlone) {
  start();
  give({lines(1, 60)});
  give({.fail = "connection reset"});
  finished();
  auto sent = batches();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].contains("error")) << "a batch of a stream that goes on says nothing of errors";
  EXPECT_EQ(util::dump_json(sent[1]).substr(util::dump_json(sent[1]).find("\"is_throttled\"")),
            R"("is_throttled":false,"error":"log stream error: connection reset"})");
}

TEST_F(LogBatcher, APageThatHasGoneEndsTheStream) {
  auto channel = std::make_shared<dispatch::Channel>(page, 7);
  channel->close();  // later sends fail, as for a page that has gone
  auto source = std::make_unique<FedSource>(feed, closes, reads);
  done = asio::co_spawn(runtime::io(),
                        services::run_log_batcher("c1", channel, std::move(source), std::move(signal.receiver)),
                        asio::use_future);
  give({lines(1, 60)});
  finished();
  EXPECT_EQ(*closes, 1);
}

// A page that has not yet run `behind` of the messages it was sent.
class BehindPage : public RecordingPage {
 public:
  std::atomic<std::size_t> behind{0};
  std::atomic<bool> left{false};
  std::size_t in_flight() const override { return behind.load(); }
  bool gone() const override { return left.load(); }
};

// While the page is behind nothing goes to it and the source is read no further than the
// batcher's own small queue; once it catches up every line follows, in order. A cancel
// meanwhile, or the page going, still ends the stream.
TEST_F(LogBatcher, APageThatIsBehindHoldsTheSource) {
  enum class Then { catch_up, cancel, leave };
  for (const Then then : {Then::catch_up, Then::cancel, Then::leave}) {
    SCOPED_TRACE(then == Then::catch_up ? "caught up" : then == Then::cancel ? "cancelled while behind" : "gone while behind");
    auto slow = std::make_shared<BehindPage>();
    slow->behind = services::LogBatcherSettings{}.max_in_flight;
    page = slow;
    feed = std::make_shared<Feed>(runtime::io(), 16);
    // Counters of their own: the last round's reader may still be finishing.
    reads = std::make_shared<std::atomic<int>>(0);
    closes = std::make_shared<int>(0);
    signal = util::make_oneshot();
    start();
    for (int i = 1; i <= 9; ++i) give({lines(i, 1)});
    // Four groups wait in the batcher's queue, a fifth in the reader's hand.
    const auto t0 = std::chrono::steady_clock::now();
    while (reads->load() < 5 && std::chrono::steady_clock::now() - t0 < 5s) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(reads->load(), 5) << "the source is not read on";
    EXPECT_TRUE(batches().empty()) << "nothing is sent to a page that is behind";
    if (then != Then::catch_up) {
      if (then == Then::cancel) signal.sender.fire();
      else slow->left = true;
      finished();
      EXPECT_EQ(*closes, 1);
      continue;
    }
    slow->behind = 0;
    give({.end = true});
    finished();
    std::vector<std::string> ids;
    for (auto& b : batches())
      for (auto& e : b["entries"]) ids.push_back(e["id"].get<std::string>());
    EXPECT_EQ(ids, (std::vector<std::string>{"c1-1", "c1-2", "c1-3", "c1-4", "c1-5", "c1-6", "c1-7", "c1-8", "c1-9"}));
  }
}

TEST_F(LogBatcher, PodLinesAreStandardOutput) {
  auto given = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"2024-05-01T10:20:30Z a", "b"});
  auto next = [given]() -> asio::awaitable<std::optional<std::string>> {
    if (given->empty()) co_return std::nullopt;
    auto line = given->front();
    given->erase(given->begin());
    co_return line;
  };
  auto channel = std::make_shared<dispatch::Channel>(page, 7);
  done = asio::co_spawn(runtime::io(),
                        services::run_log_batcher("pod-x", channel, services::text_log_source(next, {}),
                                                  std::move(signal.receiver)),
                        asio::use_future);
  finished();
  ASSERT_EQ(sizes(), (std::vector<std::size_t>{2}));
  auto entries = batches()[0]["entries"];
  EXPECT_EQ(entries[0]["id"], "pod-x-1");
  EXPECT_EQ(entries[0]["timestamp"], "2024-05-01T10:20:30+00:00");
  EXPECT_EQ(entries[1]["stream"], "stdout");
  EXPECT_EQ(entries[1]["message"], "b");
}

}  // namespace log_batcher_cases
