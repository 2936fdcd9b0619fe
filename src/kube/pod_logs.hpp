#pragma once
// A pod container's log, read line by line as the server sends it; followed,
// it goes on until the container ends or the reader closes it, with no time
// limit while the container is quiet.
#include "kube/client.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kube {

struct LogOptions {
  std::string container;  // "": the pod's only container
  bool follow = false;
  bool timestamps = false;
  bool previous = false;  // the previous instance of a restarted container
  std::optional<std::int64_t> tail_lines;
  std::optional<std::int64_t> since_seconds;
  std::string since_time;  // RFC 3339
  std::optional<std::int64_t> limit_bytes;
  util::Query query() const;
};

class LogStream {
 public:
  // A longer line comes back in pieces of this many bytes, so one line
  // without an end never holds more than this in memory.
  static constexpr std::size_t kMaxLine = 1 << 20;

  explicit LogStream(std::unique_ptr<BodyStream> body);
  ~LogStream();
  // The next line without its line ending; nothing at the end of the log or
  // after close(). Throws KubeError::service when the connection breaks.
  boost::asio::awaitable<std::optional<std::string>> next_line();
  // From any thread of the runtime: the pending next_line() returns nothing.
  void close();

 private:
  std::unique_ptr<BodyStream> body_;
  // Bytes read and not yet returned start at head_; no line end lies before scanned_.
  // The taken bytes go once per read, not once per line, and reads land in piece_,
  // so a follow of many short lines copies each byte a bounded number of times.
  std::string pending_;
  std::size_t head_ = 0;
  std::size_t scanned_ = 0;
  std::string piece_;
  bool ended_ = false;
};

// Throws KubeError: request for a bad name, api for the server's refusals
// ("a container name must be specified for pod …").
boost::asio::awaitable<std::unique_ptr<LogStream>> pod_logs(Client& client, std::string ns, std::string pod,
                                                            LogOptions options);

}  // namespace kube
