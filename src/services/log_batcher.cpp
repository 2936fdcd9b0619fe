#include "services/log_batcher.hpp"

#include "util/log.hpp"
#include "util/nothrow_awaitable.hpp"

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <variant>

namespace services {

namespace asio = boost::asio;
using asio::awaitable;

namespace {

constexpr std::string_view kLogBatcherLog = "tarnowick_lib::commands::log_batcher";

// ---------------------------------------------------------------- sources

class OutputLogSource final : public LogLineSource {
 public:
  explicit OutputLogSource(engine::OutputStream output) : output_(std::move(output)) {}

  awaitable<std::optional<std::vector<RawLogLine>>> next() override {
    std::vector<RawLogLine> lines;
    while (!ended_) {
      auto piece = co_await output_.next();
      if (!piece) {
        ended_ = true;
        splitter_.finish(lines);
        break;
      }
      splitter_.feed(*piece, lines);
      if (!lines.empty()) co_return lines;
    }
    if (lines.empty()) co_return std::nullopt;
    co_return lines;
  }
  void close() override { output_.close(); }

 private:
  engine::OutputStream output_;
  LogLineSplitter splitter_;
  bool ended_ = false;
};

class TextLogSource final : public LogLineSource {
 public:
  TextLogSource(NextTextLine next, std::function<void()> close) : next_(std::move(next)), close_(std::move(close)) {}

  awaitable<std::optional<std::vector<RawLogLine>>> next() override {
    auto line = co_await next_();
    if (!line) co_return std::nullopt;
    std::vector<RawLogLine> lines;
    lines.push_back(RawLogLine{"stdout", std::move(*line)});
    co_return lines;
  }
  void close() override {
    if (close_) close_();
  }

 private:
  NextTextLine next_;
  std::function<void()> close_;
};

// ---------------------------------------------------------------- the task

struct Ended {};
struct Failed {
  std::string text;
};
// The deadline of the batch opened as `generation` has come.
struct Tick {
  std::uint64_t generation;
};
using Item = std::variant<std::vector<RawLogLine>, Ended, Failed, Tick>;
using Items = asio::experimental::channel<void(boost::system::error_code, Item)>;

// The next item in a box of its own: `a || b` spreads a variant result into
// its own alternatives, which would move every kind of item after the lines
// onto the index of the cancel, so that ends, errors, deadlines and the cancel
// itself would all be lost.
struct NextItem {
  Item item;
};
awaitable<NextItem> next_item(std::shared_ptr<Items> items) {
  auto item = co_await items->async_receive(asio::use_awaitable);
  co_return NextItem{std::move(item)};
}

// Reads the source into `items` on its own, so that a deadline or a cancel
// never interrupts a read half way.
awaitable<void> read_source(std::shared_ptr<LogLineSource> source, std::shared_ptr<Items> items) {
  const boost::system::error_code none;
  Item last = Ended{};
  try {
    for (;;) {
      auto lines = co_await source->next();
      if (!lines) break;
      Item item = std::move(*lines);
      auto [ec] = co_await items->async_send(none, std::move(item), util::nothrow_awaitable);
      if (ec) co_return;  // the batcher has ended
    }
  } catch (const std::exception& e) {
    last = Failed{e.what()};
  }
  co_await items->async_send(none, std::move(last), util::nothrow_awaitable);
}

awaitable<void> pause(asio::steady_timer& timer, std::chrono::milliseconds length) {
  timer.expires_after(length);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

std::unique_ptr<LogLineSource> output_log_source(engine::OutputStream output) {
  return std::make_unique<OutputLogSource>(std::move(output));
}

std::unique_ptr<LogLineSource> text_log_source(NextTextLine next, std::function<void()> close) {
  return std::make_unique<TextLogSource>(std::move(next), std::move(close));
}

awaitable<void> run_log_batcher(std::string prefix, dispatch::ChannelPtr channel,
                                std::unique_ptr<LogLineSource> source_owned, util::OneshotReceiver cancel,
                                LogBatcherSettings settings) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<LogLineSource> source = std::move(source_owned);
  auto items = std::make_shared<Items>(executor, 4);
  asio::co_spawn(executor, read_source(source, items), asio::detached);

  asio::steady_timer timer(executor);
  asio::steady_timer behind(executor);
  bool deadline_set = false;
  std::uint64_t counter = 0;
  std::vector<LogEntry> batch;
  batch.reserve(settings.batch_size);

  // Sends what is held; false when the page can no longer receive.
  auto send = [&]() -> bool {
    deadline_set = false;
    if (batch.empty()) return true;
    LogBatch message{std::move(batch), false, std::nullopt};
    batch = {};
    batch.reserve(settings.batch_size);
    return channel->send(json_codec::to_json(message));
  };

  // The deadline comes in as an item of its own, so that one wait covers the
  // lines, the cancel and the deadline.
  std::uint64_t generation = 0;
  auto arm_deadline = [&] {
    deadline_set = true;
    ++generation;
    timer.expires_after(settings.deadline);
    timer.async_wait([items, g = generation](boost::system::error_code ec) {
      if (!ec) items->async_send(boost::system::error_code{}, Item{Tick{g}}, [](boost::system::error_code) {});
    });
  };

  for (;;) {
    std::optional<Item> item;
    bool cancelled = false;
    if (cancel.done()) {
      cancelled = true;
    } else if (channel->in_flight() >= settings.max_in_flight) {
      // Nothing is read meanwhile: the lines wait at the server, and a deadline that comes
      // waits with them.
      auto woke = co_await (pause(behind, settings.behind_poll) || cancel.turn_wait());
      if (woke.index() == 0) continue;
      cancelled = true;
    } else {
      auto woke = co_await (next_item(items) || cancel.turn_wait());
      if (woke.index() == 0) item = std::move(std::get<0>(woke).item);
      cancelled = woke.index() == 1;
    }
    if (cancelled) {
      // Lines that had already arrived count as held.
      bool open = true;
      while (open && items->try_receive([&](boost::system::error_code, Item ready) {
        if (auto* lines = std::get_if<0>(&ready)) {
          for (const auto& line : *lines) {
            batch.push_back(to_log_entry(prefix, counter, line));
            if (batch.size() >= settings.batch_size && !send()) open = false;
          }
        }
      })) {
      }
      if (open) send();
      break;
    }
    if (!item) continue;
    if (auto* tick = std::get_if<Tick>(&*item)) {
      if (deadline_set && tick->generation == generation && !send()) break;
      continue;
    }
    if (auto* failed = std::get_if<Failed>(&*item)) {
      const std::string text = fmt::format("log stream error: {}", failed->text);
      logging::error(kLogBatcherLog, "{}", text);
      // What is held goes with the reason the stream ended.
      LogBatch last{std::move(batch), false, text};
      batch = {};
      channel->send(json_codec::to_json(last));
      break;
    }
    if (std::holds_alternative<Ended>(*item)) {
      send();
      break;
    }
    bool delivered = true;
    for (const auto& line : std::get<0>(*item)) {
      if (batch.empty() && !deadline_set) arm_deadline();
      batch.push_back(to_log_entry(prefix, counter, line));
      if (batch.size() >= settings.batch_size && !(delivered = send())) break;
    }
    if (!delivered) break;
  }
  timer.cancel();
  behind.cancel();
  items->close();
  source->close();
}

}  // namespace services
