#pragma once
// A page that records what the core sends it: answers of calls and channel
// deliveries. Tasks answer from runtime threads, so readers wait for them.
#include "dispatch/page_target.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace testing_support {

class RecordingPage : public dispatch::PageTarget {
 public:
  struct Answer {
    std::uint64_t call_id;
    bool ok;
    dispatch::Json value;
  };
  struct Delivery {
    std::uint32_t callback_id;
    dispatch::Json payload;
  };

  void answer(std::uint64_t call_id, bool ok, dispatch::Json value) override {
    std::lock_guard lock(mutex_);
    answers_.push_back({call_id, ok, std::move(value)});
    changed_.notify_all();
  }
  void deliver(std::uint32_t callback_id, dispatch::Json payload) override {
    std::lock_guard lock(mutex_);
    deliveries_.push_back({callback_id, std::move(payload)});
    changed_.notify_all();
  }
  void deliver_bytes(std::uint32_t callback_id, std::uint32_t index, std::string bytes) override {
    deliver(callback_id, dispatch::Json{{"index", index}, {"bytes", bytes}});
  }
  std::string window_label() const override { return "main"; }

  // The answer of `call_id`, waiting up to `limit` (five seconds) for it.
  std::optional<Answer> wait_answer(std::uint64_t call_id, std::chrono::seconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex_);
    std::optional<Answer> found;
    changed_.wait_for(lock, limit, [&] {
      for (const auto& a : answers_)
        if (a.call_id == call_id) return found.emplace(a), true;
      return false;
    });
    return found;
  }
  std::vector<Answer> answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  std::vector<Delivery> deliveries() {
    std::lock_guard lock(mutex_);
    return deliveries_;
  }
  // What channel `callback_id` received so far, in order, its end mark left out.
  std::vector<dispatch::Json> channel_messages(std::uint32_t callback_id) {
    std::lock_guard lock(mutex_);
    std::vector<dispatch::Json> out;
    for (const auto& d : deliveries_)
      if (d.callback_id == callback_id && d.payload.contains("message")) out.push_back(d.payload["message"]);
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
  std::vector<Delivery> deliveries_;
};

}  // namespace testing_support
