#include "services/archive_transfer.hpp"

#include "engine/error.hpp"
#include "util/byte_pipe.hpp"
#include "util/runtime.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>

#include <optional>

namespace services {

namespace asio = boost::asio;
using asio::awaitable;

namespace {

constexpr std::size_t kReadPiece = 64 * 1024;

// The reply's bytes into the pipe until the end, a closed pipe or a broken reply.
awaitable<void> pump_body(std::shared_ptr<engine::ReplyStream> body, std::shared_ptr<util::BytePipe> pipe,
                          std::shared_ptr<std::optional<engine::EngineError>> broke) {
  std::string piece(kReadPiece, '\0');
  try {
    for (;;) {
      auto n = co_await body->read_some(piece);
      if (n == 0) break;
      std::string chunk(piece.data(), n);
      if (!co_await pipe->async_push(std::move(chunk))) co_return;
    }
    pipe->finish();
  } catch (const engine::EngineError& e) {
    broke->emplace(e);
    pipe->fail(e.what());
  }
}

struct PackJob {
  std::shared_ptr<util::BytePipe> pipe = std::make_shared<util::BytePipe>(kArchivePipeBytes);
  std::function<void(TarWriter&)> pack;
  std::function<void(std::uint64_t)> packed;
  bool started = false;
  // The request has ended (sent, refused or broken): a packer still at work stops.
  ~PackJob() { pipe->close(); }
};

void start_packing(PackJob& job) {
  job.started = true;
  asio::post(runtime::blocking_pool(), [pipe = job.pipe, pack = job.pack, packed = job.packed] {
    try {
      std::uint64_t total = 0;
      TarWriter writer([&](std::string_view bytes) {
        total += bytes.size();
        return pipe->push(std::string(bytes));
      });
      pack(writer);
      writer.finish();
      pipe->finish();
      if (packed) packed(total);
    } catch (const std::exception& e) {
      pipe->fail(e.what());
    }
  });
}

awaitable<std::optional<std::string>> next_piece(std::shared_ptr<PackJob> job) {
  if (!job->started) start_packing(*job);
  try {
    co_return co_await job->pipe->async_pop();
  } catch (const util::PipeFailed& e) {
    throw ArchiveError(e.what());
  }
}

}  // namespace

awaitable<void> read_archive(std::shared_ptr<engine::ReplyStream> body, std::function<void(const TarSource&)> work) {
  using namespace asio::experimental::awaitable_operators;
  auto pipe = std::make_shared<util::BytePipe>(kArchivePipeBytes);
  auto broke = std::make_shared<std::optional<engine::EngineError>>();
  auto consume = [pipe, body, work = std::move(work)] {
    // Once the work is done, the rest of the reply is not wanted.
    struct Stop {
      util::BytePipe& pipe;
      engine::ReplyStream& body;
      ~Stop() {
        pipe.close();
        body.close();
      }
    } stop{*pipe, *body};
    TarSource source = [pipe] { return pipe->pop(); };
    work(source);
  };
  auto pumping = pump_body(body, pipe, broke);
  auto working = runtime::run_blocking(std::move(consume));
  try {
    co_await (std::move(pumping) && std::move(working));
  } catch (const util::PipeFailed&) {
    if (*broke) throw **broke;
    throw;
  }
}

engine::StreamBody packed_archive(std::function<void(TarWriter&)> pack, std::function<void(std::uint64_t)> packed) {
  auto job = std::make_shared<PackJob>();
  job->pack = std::move(pack);
  job->packed = std::move(packed);
  engine::StreamBody body;
  body.next = [job]() { return next_piece(job); };
  return body;
}

}  // namespace services
