#pragma once
// Bytes handed from a coroutine on the runtime to a thread of the blocking
// pool or back, in order, holding at most a bounded amount in between. Archive
// transfers use it: the engine's reply is read on the runtime while libarchive
// unpacks it on a blocking thread, and an archive packed on a blocking thread
// is sent to the engine from the runtime. Each side calls the functions of its
// kind (async_ for the coroutine, the plain ones block their thread).
//
//   auto pipe = std::make_shared<util::BytePipe>(4 << 20);
//   // writer                                 // reader
//   co_await pipe->async_push(chunk);         while (auto chunk = pipe->pop()) ...;
//   pipe->finish();                           // or pipe->close() to stop early
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace util {

// What the reader gets once the writer gave up with fail().
class PipeFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BytePipe {
 public:
  // `capacity`: bytes held before a writer waits (a single larger chunk still
  // passes when the pipe is empty).
  explicit BytePipe(std::size_t capacity);
  BytePipe(const BytePipe&) = delete;
  BytePipe& operator=(const BytePipe&) = delete;

  // Writer. False once the reader has closed: the writer should stop.
  boost::asio::awaitable<bool> async_push(std::string chunk);
  bool push(std::string chunk);
  // The end of the data; the reader gets nothing after what is held.
  void finish();
  // The writer failed: the reader gets what is held, then PipeFailed(reason).
  void fail(std::string reason);

  // Reader. The next chunk; nothing at the end; PipeFailed after fail().
  boost::asio::awaitable<std::optional<std::string>> async_pop();
  std::optional<std::string> pop();
  // The reader wants no more: held chunks are dropped and writers are told.
  void close();

  bool closed() const;

 private:
  bool room() const;
  void wake_async();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Rung whenever the blocking side changes something the coroutine may wait for.
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> bell_;
  std::deque<std::string> chunks_;
  std::size_t held_ = 0;
  std::size_t capacity_;
  bool finished_ = false;
  bool closed_ = false;
  std::optional<std::string> failure_;
};

}  // namespace util
