#pragma once
// The event store: the one writer of the event history. Events are kept per
// connection (host key) as pending lines and written in batches: when a
// connection has `batch_size` pending lines, when its monitor stops or loses
// its stream (flush_host), and by the flush task every `flush_interval`.
// A write that would take the current file past `max_file_size` first moves
// it to a rotated name; after a rotation at most `max_files` rotated files of
// the connection remain.
//
// Each event is stored once per connection, so an engine that replays events
// after a reconnect adds nothing: an event whose timeNano is more than the
// replay window older than the newest one stored (or pending) for that
// connection is skipped, and so is one within the window that equals an
// event stored there. (The engine stamps events before it publishes them, so
// events a few milliseconds apart can arrive out of order; they are kept.)
//
// Writes of one connection are serialised (size check, rotation and append
// happen as one step), also against the statistics scan and the clearing of
// that connection's files. The maps of pending lines and of statistics are
// held only for map access, never across file work, which runs on the
// runtime's blocking pool.
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"
#include "services/event_files.hpp"
#include "services/event_message.hpp"
#include "util/async_lock.hpp"
#include "util/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace services {

// How far back an event counts as one the engine may send again.
inline constexpr std::chrono::seconds kReplayWindow{5};

struct EventStorageLimits {
  std::size_t batch_size = 50;
  std::uint64_t max_file_size = 5'242'880;
  std::size_t max_files = 20;
  std::chrono::milliseconds flush_interval{5000};
};

class EventStorage : public std::enable_shared_from_this<EventStorage> {
 public:
  EventStorage();
  // Other limits, for tests and benchmarks.
  explicit EventStorage(EventStorageLimits limits);
  // Stops the flush task and writes what is still pending.
  ~EventStorage();
  EventStorage(const EventStorage&) = delete;
  EventStorage& operator=(const EventStorage&) = delete;

  const EventStorageLimits& limits() const { return limits_; }

  // Fixes the store's folder on the first call (later folders are ignored)
  // and creates it; returns the store's folder. IoError when it cannot be created.
  boost::asio::awaitable<dispatch::Result<std::filesystem::path>> initialize(std::filesystem::path folder);
  std::optional<std::filesystem::path> base_dir() const;

  // Starts the periodic flush on the first call; later calls do nothing.
  // The store must be owned by a shared_ptr.
  void start_flush_task();

  // Buffers one event; writes the connection's batch once it is full.
  boost::asio::awaitable<dispatch::Result<void>> append_event(std::string host, const EventMessage& event);
  // Writes whatever is pending for the connection.
  boost::asio::awaitable<dispatch::Result<void>> flush_host(std::string host);
  // Writes the lines (without LF) to the connection's current file, rotating
  // first when needed. The lines are consumed, also on failure. Other
  // "Event storage not initialized" before initialize.
  boost::asio::awaitable<dispatch::Result<void>> flush_events(std::string host, std::vector<std::string> lines);
  // Writes every connection's pending lines; a failing connection does not
  // keep the others from being written. The first failure is returned.
  boost::asio::awaitable<dispatch::Result<void>> flush_all();

  // The connection's statistics: cached after the first scan, then kept up
  // to date by every write of the store.
  boost::asio::awaitable<dispatch::Result<EventStorageStats>> stats(std::string host);
  // Deletes the connection's files, then drops its pending lines and cached
  // statistics. A failed deletion leaves the memory state as it was.
  boost::asio::awaitable<dispatch::Result<void>> clear(std::string host);

 private:
  struct Pending {
    std::vector<std::string> lines;
    // The newest timeNano stored or pending, and the lines stored within the
    // replay window before it; learnt from the files on the first event.
    std::optional<std::int64_t> newest_nano;
    std::set<std::pair<std::int64_t, std::string>> recent;
    bool newest_known = false;
  };
  struct WriteLock {};

  static bool remember(Pending& p, std::int64_t nano, const std::string& line);
  boost::asio::awaitable<std::shared_ptr<util::Mutex<WriteLock>>> write_lock_of(const std::string& host);
  dispatch::Result<void> write_lines(const std::filesystem::path& folder, const std::string& host,
                                     const std::string& bytes) const;
  static boost::asio::awaitable<void> flush_task(std::weak_ptr<EventStorage> self, util::OneshotReceiver stop,
                                                 std::chrono::milliseconds period);

  const EventStorageLimits limits_;
  util::Mutex<std::unordered_map<std::string, Pending>> buffers_;
  util::Mutex<std::unordered_map<std::string, EventStorageStats>> stats_cache_;
  util::Mutex<std::unordered_map<std::string, std::shared_ptr<util::Mutex<WriteLock>>>> write_locks_;
  mutable std::mutex base_dir_mutex_;
  std::optional<std::filesystem::path> base_dir_;
  std::mutex flush_stop_mutex_;
  util::OneshotSender flush_stop_;
  std::atomic<bool> flush_task_started_{false};
};

}  // namespace services
