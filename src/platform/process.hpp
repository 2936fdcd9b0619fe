#pragma once
// The one way the core runs a child program: arguments handed over one by
// one (never through a shell), standard input from the null device, standard
// output and error captured, and an optional time limit. A child still
// running at the limit, or when the waiting task is cancelled, is killed and
// reaped: no child outlives its run. The wait happens on the blocking pool, so
// the runtime's worker thread keeps serving while a long child runs.
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct ProcessSpec {
  // Every field after the program and its arguments has a default, so a spec of those two alone is whole.
  // A name looked up on PATH, or a path (it contains a "/").
  std::string program;
  std::vector<std::string> args;
  // The child's working folder; none: the core's own. A folder that cannot be
  // entered means the child does not start.
  std::optional<std::string> working_dir{};
  // Variables set in the child's environment over the inherited ones, in
  // order (a later entry of the same name wins). A name that is empty or
  // holds "=" or NUL, or a value holding NUL, means the child does not start.
  std::vector<std::pair<std::string, std::string>> env{};
  // Bytes kept of each output stream; none: all of it. A child that writes
  // more keeps only its last bytes, so a chatty child cannot grow the core.
  std::optional<std::size_t> keep_tail{};
  // run_process_lines only: a line longer than this reaches the sink in
  // pieces of at most this many bytes, each cut before a UTF-8 sequence that
  // would not fit whole; none: a line is held until its line feed.
  std::optional<std::size_t> max_line{};
};

struct ProcessResult {
  enum class Status {
    exited,       // it ran to its end; exit_code holds its code
    not_started,  // not found or not startable; failure says why
    timed_out,    // the limit passed first; the child was killed
    stopped,      // its stop was asked for first; the child was killed
  };
  Status status = Status::not_started;
  int exit_code = -1;  // -1 unless exited; a child ended by a signal: the signal number
  std::string out;     // standard output, as bytes
  std::string err;     // standard error, as bytes
  std::uint64_t out_dropped = 0;  // bytes of standard output written before the kept tail
  std::uint64_t err_dropped = 0;  // likewise for standard error
  std::string failure;

  bool succeeded() const { return status == Status::exited && exit_code == 0; }
};

enum class OutputPipe { out, err };
// Each line of a pipe as it arrives, without its line feed (and a carriage
// return before it); a last line without a line feed comes at the end.
// Called on a blocking-pool thread; lines of one pipe keep their order.
using LineSink = std::function<void(OutputPipe pipe, std::string line)>;

// Runs on the caller's executor and waits asynchronously; never throws for
// the child's sake.
// Whether a name can be set in an environment: not empty, no "=" and no NUL.
bool valid_env_name(std::string_view name);

boost::asio::awaitable<ProcessResult> run_process(ProcessSpec spec,
                                                  std::optional<std::chrono::milliseconds> limit = std::nullopt);
// As run_process, with both pipes read while the child runs and handed to
// `sink` line by line (`out` and `err` of the result stay empty).
boost::asio::awaitable<ProcessResult> run_process_lines(ProcessSpec spec, LineSink sink);

// Each piece of a pipe as it is read (at most the streaming run's piece
// size), on a blocking-pool thread; pieces of one pipe keep their order.
using PieceSink = std::function<void(OutputPipe pipe, std::string_view piece)>;
// Set from any thread to end a streaming run: the child is killed and reaped.
using StopFlag = std::shared_ptr<std::atomic<bool>>;
inline StopFlag make_stop_flag() { return std::make_shared<std::atomic<bool>>(false); }

// As run_process, with both pipes read while the child runs and handed to
// `sink` in pieces of at most `piece_size` bytes (`out` and `err` of the
// result stay empty), and no time limit: the child runs until it ends or
// `stop` is set (checked at least every 50 ms; status `stopped` then). A stop
// set before the child started still starts it and then kills it at once.
boost::asio::awaitable<ProcessResult> run_process_streaming(ProcessSpec spec, PieceSink sink, StopFlag stop,
                                                            std::size_t piece_size = 4096);
// Whether PATH holds an executable file of that name.
bool program_on_path(const std::string& name);

// Starts a child that is never waited for by its caller: standard input,
// output and error on the null device; a thread of its own reaps it when it
// ends, so no zombie is left. The failure text when it cannot be started.
std::optional<std::string> start_detached(ProcessSpec spec);

}  // namespace platform
