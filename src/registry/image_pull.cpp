/*
 * Runs an image pull as a series of waits, each raced against the cancel signal: first for the
 * engine's reply, then for each JSON document in it. A document is read into the engine's model,
 * checked for an error reported inside the stream, and cut down to the progress record handed to
 * the caller. Engine failures travel as values through the races and become the outcome only in
 * the loop at the end.
 */
#include "registry/image_pull.hpp"

#include "engine/api/images.hpp"
#include "engine/client.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

namespace registry {

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using engine::EngineError;

// How a read raced against the cancel signal ended. It must not throw: the
// race waits for the first operation that succeeds, so a failure would leave
// it waiting for the signal.
template <class T>
struct Raced {
  std::optional<T> value;
  std::optional<EngineError> error;
};

// The read, or an empty outcome when the cancel signal came first (the read
// is then abandoned, which closes its connection).
template <class T>
awaitable<Raced<T>> race(awaitable<Raced<T>> read, util::OneshotReceiver& cancel) {
  using namespace asio::experimental::awaitable_operators;
  // The result is a variant: index 0 holds the finished read, index 1 means the signal won and the
  // read was cancelled.
  auto first = co_await (std::move(read) || cancel.wait());
  if (first.index() == 1) co_return Raced<T>{};
  co_return std::move(std::get<0>(first));
}

awaitable<Raced<engine::JsonLines>> open_pull(engine::Client& client, std::string reference,
                                              std::optional<engine::DockerCredentials> credentials) {
  Raced<engine::JsonLines> out;
  try {
    auto lines = co_await engine::api::pull_image(client, std::move(reference), std::move(credentials));
    out.value.emplace(std::move(lines));
  } catch (const EngineError& e) {
    out.error = e;
  }
  co_return out;
}

// Two layers of optional tell the endings apart: the outer one is empty when the read failed or
// was cancelled, the inner one when the stream has ended.
awaitable<Raced<std::optional<engine::Json>>> next_document(engine::JsonLines& lines) {
  Raced<std::optional<engine::Json>> out;
  try {
    auto document = co_await lines.next();
    out.value.emplace(std::move(document));
  } catch (const EngineError& e) {
    out.error = e;
  }
  co_return out;
}

PullItem read_pull_item(const engine::Json& document) {
  try {
    // A document that does not fit the model becomes a failed item, which ends the pull.
    return engine::read_model<engine::CreateImageInfo>(document);
  } catch (const EngineError& e) {
    return e;
  }
}

}  // namespace

PullProgress pull_progress_of(const engine::CreateImageInfo& item) {
  PullProgress out;
  out.status = item.status;
  out.progress = item.progress;
  if (item.progressDetail) out.progress_detail = ProgressDetail{item.progressDetail->current, item.progressDetail->total};
  out.id = item.id;
  return out;
}

PullItem pull_error_to_result(PullItem item) {
  // The item must be tested first, because a failed one has no value to look into.
  if (item && item.value().error) return engine::EngineError::stream_item(*item.value().error);
  return item;
}

awaitable<PullOutcome> run_pull(engine::Client& client, std::string reference,
                                std::optional<engine::DockerCredentials> credentials, util::OneshotReceiver& cancel,
                                std::function<bool(const PullProgress&)> forward) {
  Raced<engine::JsonLines> opened =
      co_await race(open_pull(client, std::move(reference), std::move(credentials)), cancel);
  // Asked before anything in `opened` is used: after a cancel both its members are empty, and
  // reading `value` would be undefined. The same order holds in the loop below.
  if (cancel.done()) co_return PullEnd::cancelled;
  if (opened.error) co_return std::move(*opened.error);
  // Refers into `opened`, which must therefore live as long as the loop reads.
  engine::JsonLines& lines = *opened.value;
  for (;;) {
    Raced<std::optional<engine::Json>> read = co_await race(next_document(lines), cancel);
    if (cancel.done()) co_return PullEnd::cancelled;
    if (read.error) co_return std::move(*read.error);
    if (!*read.value) co_return PullEnd::finished;
    PullItem item = pull_error_to_result(read_pull_item(**read.value));
    if (!item) co_return item.error();
    if (!forward(pull_progress_of(item.value()))) co_return PullEnd::cancelled;
  }
}

}  // namespace registry
