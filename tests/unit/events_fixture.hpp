#pragma once
// Shared by the event store, history and monitor tests: a private folder,
// events with given fields, history files written by hand, and a page that
// records each channel message with the time it came.
#include "../peers/engine_test_support.hpp"

#include "build_settings.hpp"
#include "commands/event_storage.hpp"
#include "commands/events.hpp"
#include "commands/system.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/page_target.hpp"
#include "state/app_state.hpp"
#include "services/event_message.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace events_test {

namespace fs = std::filesystem;
using engine_test::run;
using services::EventMessage;
using services::EventType;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tw-events-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline EventMessage event(std::optional<EventType> type, std::optional<std::string> action,
                          std::optional<std::int64_t> time = {}, std::optional<std::int64_t> nano = {}) {
  EventMessage e;
  e.Type = type;
  e.Action = std::move(action);
  e.time = time;
  e.timeNano = nano;
  return e;
}

// A container event at second `t` (timeNano t * 1e9 + n), actor "c<t>".
inline EventMessage container_event(std::string action, std::int64_t t, std::int64_t n = 0) {
  EventMessage e = event(EventType::container, std::move(action), t, t * 1'000'000'000 + n);
  e.Actor = services::EventActor{"c" + std::to_string(t), std::map<std::string, std::string>{{"name", "web"}}};
  return e;
}

inline std::string line_of(const EventMessage& e) { return services::encode_event(e) + "\n"; }

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> out;
  std::istringstream in(read_file(path));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Points the application data folder at `dir` for the life of the object.
class DataHome {
 public:
  explicit DataHome(const fs::path& dir) {
    if (const char* v = std::getenv("XDG_DATA_HOME")) old_ = v;
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
  ~DataHome() {
    if (old_)
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }

 private:
  std::optional<std::string> old_;
};

// Records answers and channel messages, each message with its arrival time.
class TimedPage : public dispatch::PageTarget {
 public:
  struct Message {
    std::chrono::steady_clock::time_point at;
    std::uint32_t channel;
    dispatch::Json body;  // the channel's "message" (or the end mark)
  };

  void answer(std::uint64_t call_id, bool ok, dispatch::Json value) override {
    std::lock_guard lock(mutex_);
    answers_.push_back({call_id, ok, std::move(value)});
    changed_.notify_all();
  }
  void deliver(std::uint32_t channel, dispatch::Json payload) override {
    std::lock_guard lock(mutex_);
    messages_.push_back({std::chrono::steady_clock::now(), channel,
                         payload.contains("message") ? payload["message"] : payload});
    changed_.notify_all();
  }
  void deliver_bytes(std::uint32_t, std::uint32_t, std::string) override {}
  std::string window_label() const override { return "main"; }
  bool gone() const override { return gone_; }
  // As if the page were reloaded: later sends on its channels fail.
  void go_away() { gone_ = true; }

  std::vector<Message> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::atomic<bool> gone_{false};
  // Waits until `done` holds for the messages so far; false after `limit`.
  bool wait_for(const std::function<bool(const std::vector<Message>&)>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(messages_); });
  }
  std::optional<std::pair<bool, dispatch::Json>> wait_answer(std::uint64_t call_id) {
    std::unique_lock lock(mutex_);
    std::optional<std::pair<bool, dispatch::Json>> found;
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const auto& a : answers_)
        if (a.id == call_id) return found.emplace(a.ok, a.value), true;
      return false;
    });
    return found;
  }

 private:
  struct Answer {
    std::uint64_t id;
    bool ok;
    dispatch::Json value;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
  std::vector<Message> messages_;
};

// The "status" texts among the messages (of one channel when given), in order.
inline std::vector<std::string> statuses(const std::vector<TimedPage::Message>& messages,
                                         std::optional<std::uint32_t> channel = {}) {
  std::vector<std::string> out;
  for (const auto& m : messages)
    if ((!channel || m.channel == *channel) && m.body.is_object() && m.body.value("type", "") == "status")
      out.push_back(m.body["data"]["status"].get<std::string>());
  return out;
}

// The events among the messages whose actor is `actor_id`.
inline std::vector<dispatch::Json> events_of(const std::vector<TimedPage::Message>& messages, const std::string& actor_id) {
  std::vector<dispatch::Json> out;
  for (const auto& m : messages)
    if (m.body.is_object() && m.body.value("type", "") == "event" && m.body["data"].contains("Actor") &&
        m.body["data"]["Actor"].value("ID", "") == actor_id)
      out.push_back(m.body["data"]);
  return out;
}

// The event and system commands on a fresh AppState, called as the shell
// calls them, with the application data folder in a private folder.
class EventCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    table.set_state(app);
    commands::register_event_commands(table);
    commands::register_event_storage_commands(table);
    commands::register_system_commands(table);
  }

  // Calls `name` and waits for its answer: (resolved, value).
  std::pair<bool, dispatch::Json> call(std::string name, dispatch::Json args = dispatch::Json::object()) {
    dispatch::CommandCall c;
    c.name = std::move(name);
    c.args = std::move(args);
    c.call_id = ++next_id_;
    c.page = page;
    if (!dispatch::invoke_handler(table, std::move(c))) {
      ADD_FAILURE() << "not a command of the table";
      return {false, nullptr};
    }
    auto a = page->wait_answer(next_id_);
    if (!a) ADD_FAILURE() << "no answer";
    return a.value_or(std::pair<bool, dispatch::Json>{false, "no answer"});
  }
  fs::path events_folder() const { return data.path() / build_settings::identifier / "events"; }

  // Stops the monitor and waits until every channel it had is closed, so
  // that nothing writes into the private folder once it is gone.
  void stop_monitor() {
    call("stop_events");
    page->wait_for(
        [](const auto& messages) {
          std::set<std::uint32_t> open, closed;
          for (const auto& m : messages) (m.body.is_object() && m.body.value("end", false) ? closed : open).insert(m.channel);
          return std::includes(closed.begin(), closed.end(), open.begin(), open.end());
        },
        std::chrono::seconds(5));
  }

  TempDir data;
  DataHome home{data.path()};
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<TimedPage> page = std::make_shared<TimedPage>();
  dispatch::CommandTable table;

 private:
  std::uint64_t next_id_ = 0;
};

}  // namespace events_test
