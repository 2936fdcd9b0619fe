#include "services/event_storage.hpp"

#include "services/event_history.hpp"
#include "util/log.hpp"
#include "util/saturate.hpp"
#include "util/runtime.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace services {

namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using dispatch::AppError;
using dispatch::Result;

constexpr std::string_view kLog = "tarnowick_lib::services::event_storage";

// The lock at once when nobody holds it or waits for it (no trip through the
// scheduler), else in turn.
template <class T>
boost::asio::awaitable<typename util::Mutex<T>::Guard> take(util::Mutex<T>& m) {
  if (auto held = m.try_lock()) co_return std::move(*held);
  co_return co_await m.lock();
}

constexpr std::int64_t kWindowNanos = std::chrono::nanoseconds(kReplayWindow).count();

}  // namespace

// Records a stored event; false when it is stored already (or so old that it
// can only be sent again).
bool EventStorage::remember(Pending& p, std::int64_t nano, const std::string& line) {
  if (p.newest_nano && nano < util::saturating_sub(*p.newest_nano, kWindowNanos)) return false;
  if (!p.recent.emplace(nano, line).second) return false;
  if (!p.newest_nano || nano > *p.newest_nano) {
    p.newest_nano = nano;
    const std::pair<std::int64_t, std::string> oldest{util::saturating_sub(nano, kWindowNanos), std::string()};
    p.recent.erase(p.recent.begin(), p.recent.lower_bound(oldest));
  }
  return true;
}

namespace {

AppError not_initialized() { return AppError::other("Event storage not initialized"); }

std::string join_lines(const std::vector<std::string>& lines) {
  std::size_t total = 0;
  for (const auto& l : lines) total += l.size() + 1;
  std::string bytes;
  bytes.reserve(total);
  for (const auto& l : lines) {
    bytes += l;
    bytes += '\n';
  }
  return bytes;
}

// Appends all of `bytes` at the end of `path`; a write that fails part-way is
// cut back, so the file never ends in half a line.
Result<void> append_to_file(const fs::path& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return io_error_errno();
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      auto e = io_error_errno();
      // Should the cut fail too, readers skip the broken last line.
      if (sized) (void)!::ftruncate(fd, st.st_size);
      ::close(fd);
      return e;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return io_error_errno();
  return {};
}

// Keeps the newest `max_files` rotated files of the connection. Never fails:
// a listing that cannot be read prunes nothing, a file that cannot be deleted
// is reported and the next one is tried.
void prune_rotated(const fs::path& folder, const std::string& host, std::size_t max_files) {
  auto files = list_event_files(folder, host);
  if (!files) return;
  const auto current = current_file_path(folder, host);
  std::vector<fs::path> rotated;
  for (auto& p : files.value())
    if (p != current) rotated.push_back(std::move(p));
  if (rotated.size() <= max_files) return;
  // list_event_files gives them in ascending byte order of their names: oldest first.
  const std::size_t excess = rotated.size() - max_files;
  for (std::size_t i = 0; i < excess; ++i) {
    std::error_code ec;
    fs::remove(rotated[i], ec);
    if (ec) logging::warn(kLog, "Failed to remove old rotated event file {}: {}", rotated[i].string(), ec.message());
  }
}

}  // namespace

EventStorage::EventStorage() : EventStorage(EventStorageLimits{}) {}

EventStorage::EventStorage(EventStorageLimits limits) : limits_(limits) {}

EventStorage::~EventStorage() {
  {
    std::lock_guard lock(flush_stop_mutex_);
    flush_stop_.fire();
  }
  // Nobody else holds the store any more, so the maps are free.
  auto dir = base_dir();
  auto buffers = buffers_.try_lock();
  if (!dir || !buffers) return;
  for (auto& [host, pending] : **buffers) {
    if (pending.lines.empty()) continue;
    auto written = write_lines(*dir, host, join_lines(pending.lines));
    if (!written) logging::error(kLog, "Failed to flush event storage: {}", written.error().display());
  }
}

boost::asio::awaitable<Result<fs::path>> EventStorage::initialize(fs::path folder) {
  fs::path result;
  {
    std::lock_guard lock(base_dir_mutex_);
    if (!base_dir_) base_dir_ = std::move(folder);
    result = *base_dir_;
  }
  std::error_code ec = co_await runtime::run_blocking([&result] {
    std::error_code e;
    fs::create_directories(result, e);
    return e;
  });
  if (ec) co_return AppError::io_error(ec);
  co_return result;
}

std::optional<fs::path> EventStorage::base_dir() const {
  std::lock_guard lock(base_dir_mutex_);
  return base_dir_;
}

void EventStorage::start_flush_task() {
  if (flush_task_started_.exchange(true)) return;
  auto [tx, rx] = util::make_oneshot();
  {
    std::lock_guard lock(flush_stop_mutex_);
    flush_stop_ = std::move(tx);
  }
  runtime::spawn(flush_task(weak_from_this(), std::move(rx), limits_.flush_interval));
}

boost::asio::awaitable<void> EventStorage::flush_task(std::weak_ptr<EventStorage> self, util::OneshotReceiver stop,
                                                      std::chrono::milliseconds period) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto next = std::chrono::steady_clock::now();  // the first period ends at once
  while (true) {
    timer.expires_at(next);
    auto woke = co_await (timer.async_wait(asio::use_awaitable) || stop.wait());
    if (woke.index() == 1) {
      // The store is going away; its destructor writes what is still pending.
      logging::info(kLog, "Event storage flush task shutting down");
      co_return;
    }
    next = std::max(next + period, std::chrono::steady_clock::now());
    auto store = self.lock();
    if (!store) co_return;
    if (!store->base_dir()) continue;
    auto flushed = co_await store->flush_all();
    if (!flushed) logging::error(kLog, "Failed to flush event storage: {}", flushed.error().display());
  }
}

boost::asio::awaitable<Result<void>> EventStorage::append_event(std::string host, const EventMessage& event) {
  std::string line;
  try {
    line = encode_event(event);
  } catch (const util::JsonError& e) {
    co_return AppError::serialize_error(e);
  }

  // Buffers the line unless the event is stored already; takes the batch out once it is full.
  std::vector<std::string> batch;
  const auto keep = [&](Pending& p) {
    if (p.lines.capacity() == 0) p.lines.reserve(limits_.batch_size);
    if (event.timeNano && !remember(p, *event.timeNano, line)) return;
    p.lines.push_back(std::move(line));
    if (p.lines.size() >= limits_.batch_size) batch = std::exchange(p.lines, {});
  };

  bool kept = false;
  {
    auto buffers = co_await take(buffers_);
    Pending& p = (*buffers)[host];
    if (!event.timeNano || p.newest_known) {
      keep(p);
      kept = true;
    }
  }
  if (!kept) {
    // The first event of this connection in this run: the history on disk
    // says where the stored events end.
    RecentEvents stored;
    if (auto dir = base_dir()) {
      auto found = co_await runtime::run_blocking([&dir, &host] { return recent_stored_events(*dir, host, kWindowNanos); });
      if (found)
        stored = std::move(found.value());
      else
        logging::warn(kLog, "Cannot read the latest stored events of {}: {}", host, found.error().display());
    }
    auto buffers = co_await take(buffers_);
    Pending& p = (*buffers)[host];
    if (!p.newest_known) {
      p.newest_known = true;
      for (const auto& e : stored.events) remember(p, *e.timeNano, encode_event(e));
    }
    keep(p);
  }
  if (batch.empty()) co_return Result<void>{};
  co_return co_await flush_events(std::move(host), std::move(batch));
}

boost::asio::awaitable<Result<void>> EventStorage::flush_host(std::string host) {
  std::vector<std::string> taken;
  {
    auto buffers = co_await take(buffers_);
    auto it = buffers->find(host);
    if (it != buffers->end()) taken = std::exchange(it->second.lines, {});
  }
  if (taken.empty()) co_return Result<void>{};
  co_return co_await flush_events(std::move(host), std::move(taken));
}

boost::asio::awaitable<std::shared_ptr<util::Mutex<EventStorage::WriteLock>>> EventStorage::write_lock_of(
    const std::string& host) {
  auto locks = co_await take(write_locks_);
  auto& slot = (*locks)[host];
  if (!slot) slot = std::make_shared<util::Mutex<WriteLock>>();
  co_return slot;
}

Result<void> EventStorage::write_lines(const fs::path& folder, const std::string& host, const std::string& bytes) const {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return AppError::io_error(ec);

  const fs::path current = current_file_path(folder, host);
  std::uint64_t size = 0;
  {
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
  }
  // A batch never rotates an empty or missing file, however long it is.
  if (size != 0 && size + bytes.size() > limits_.max_file_size) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // Two rotations within one millisecond must not overwrite each other.
    fs::path rotated = rotated_file_path(folder, host, ms);
    while (fs::exists(fs::symlink_status(rotated, ec))) rotated = rotated_file_path(folder, host, ++ms);
    if (::rename(current.c_str(), rotated.c_str()) != 0 && errno != ENOENT) return io_error_errno();
    prune_rotated(folder, host, limits_.max_files);
  }
  return append_to_file(current, bytes);
}

boost::asio::awaitable<Result<void>> EventStorage::flush_events(std::string host, std::vector<std::string> lines) {
  if (lines.empty()) co_return Result<void>{};
  auto dir = base_dir();
  if (!dir) co_return not_initialized();
  const std::string bytes = join_lines(lines);
  lines = {};

  auto lock = co_await write_lock_of(host);
  auto held = co_await take(*lock);
  auto written = co_await runtime::run_blocking([this, &dir, &host, &bytes] { return write_lines(*dir, host, bytes); });
  if (!written) co_return written;
  auto cache = co_await take(stats_cache_);
  if (auto it = cache->find(host); it != cache->end()) {
    it->second.fileSize += bytes.size();
    it->second.eventCount += static_cast<std::uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  }
  co_return Result<void>{};
}

boost::asio::awaitable<Result<void>> EventStorage::flush_all() {
  std::vector<std::pair<std::string, std::vector<std::string>>> taken;
  {
    auto buffers = co_await take(buffers_);
    for (auto& [host, pending] : *buffers)
      if (!pending.lines.empty()) taken.emplace_back(host, std::exchange(pending.lines, {}));
  }
  std::optional<AppError> first_failure;
  for (auto& [host, lines] : taken) {
    auto written = co_await flush_events(host, std::move(lines));
    if (!written && !first_failure) first_failure = std::move(written.error());
  }
  if (first_failure) co_return std::move(*first_failure);
  co_return Result<void>{};
}

boost::asio::awaitable<Result<EventStorageStats>> EventStorage::stats(std::string host) {
  {
    auto cache = co_await take(stats_cache_);
    if (auto it = cache->find(host); it != cache->end()) co_return it->second;
  }
  auto dir = base_dir();
  if (!dir) co_return not_initialized();
  // Under the connection's write lock a write is either in the scan or adds
  // itself to the cached entry afterwards, never both.
  auto lock = co_await write_lock_of(host);
  auto held = co_await take(*lock);
  auto scanned = co_await runtime::run_blocking([&dir, &host] { return scan_event_files(*dir, host); });
  if (!scanned) co_return scanned;
  auto cache = co_await take(stats_cache_);
  (*cache)[host] = scanned.value();
  co_return scanned;
}

boost::asio::awaitable<Result<void>> EventStorage::clear(std::string host) {
  auto dir = base_dir();
  if (!dir) co_return not_initialized();
  auto lock = co_await write_lock_of(host);
  auto held = co_await take(*lock);
  auto deleted = co_await runtime::run_blocking([&dir, &host] { return delete_event_files(*dir, host); });
  if (!deleted) co_return deleted;
  {
    // What was stored stays remembered: the engine's replays of it are not stored again.
    auto buffers = co_await take(buffers_);
    if (auto it = buffers->find(host); it != buffers->end()) it->second.lines = {};
  }
  auto cache = co_await take(stats_cache_);
  cache->erase(host);
  co_return Result<void>{};
}

}  // namespace services
