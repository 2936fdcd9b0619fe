#pragma once
// The task that carries a live log stream to a page channel in batches: at
// most 50 entries per message, and no entry waits longer than 50 ms. Container
// logs read the engine's output; pod logs read text lines.
#include "dispatch/args.hpp"
#include "engine/streams.hpp"
#include "services/log_lines.hpp"
#include "util/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services {

// Where a batcher's lines come from.
class LogLineSource {
 public:
  virtual ~LogLineSource() = default;
  // The next lines (at least one), nothing at the end. Throws an exception
  // whose what() is the error's text.
  virtual boost::asio::awaitable<std::optional<std::vector<RawLogLine>>> next() = 0;
  // Ends a read that is waiting, and the source with it.
  virtual void close() = 0;
};

// The lines of a container's log output, cut at line feeds per stream.
std::unique_ptr<LogLineSource> output_log_source(engine::OutputStream output);

// The lines of a pod's log: each text line (without its line ending) is one
// "stdout" line. `next` gives nothing at the end; `close` ends a waiting read.
using NextTextLine = std::function<boost::asio::awaitable<std::optional<std::string>>()>;
std::unique_ptr<LogLineSource> text_log_source(NextTextLine next, std::function<void()> close);

struct LogBatcherSettings {
  std::size_t batch_size = 50;
  std::chrono::milliseconds deadline{50};
  // A page with this many messages it has not run yet is behind: the source is not read (the
  // server holds the lines) until it is under the bound again, looked at every `behind_poll`.
  // A message takes the window about 10 ms to run and report back: 32 of them in flight carry
  // far more lines a second than a server sends, and are what a page at 5 ms a message has
  // queued at worst (160 ms).
  std::size_t max_in_flight = 32;
  std::chrono::milliseconds behind_poll{5};
};

// Reads `source` until it ends, fails or `cancel` fires (or its sender goes),
// numbering the entries "{prefix}-1", "{prefix}-2", ... and sending them as
// LogBatch messages on `channel`, holding the source while the page is behind
// (see LogBatcherSettings). Whatever it holds is sent before it ends,
// except after a failed send; a source error is logged as "log stream error:
// {}" under the target of the batcher and sent as the `error` of a last batch
// (with the entries held, maybe none), so the page knows why the stream
// ended. Nothing is reported to the starter.
boost::asio::awaitable<void> run_log_batcher(std::string prefix, dispatch::ChannelPtr channel,
                                             std::unique_ptr<LogLineSource> source, util::OneshotReceiver cancel,
                                             LogBatcherSettings settings = {});

}  // namespace services
