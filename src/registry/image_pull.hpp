#pragma once
// What every image pull shares beyond the engine's endpoint
// (engine::api::pull_image): the progress record forwarded to the page, the
// rule that turns an error reported inside the progress stream into a
// failure, and the one loop that reads a pull to its end or its cancel.
#include "dispatch/result.hpp"
#include "engine/error.hpp"
#include "engine/models/images.hpp"
#include "util/json_codec.hpp"

#include "util/oneshot.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class Client;
}

namespace registry {

struct ProgressDetail {
  std::optional<std::int64_t> current;
  std::optional<std::int64_t> total;
};
TW_JSON_RECORD(ProgressDetail, (current), (total))

// One pull progress item as the page receives it; every member written, null
// when the engine gave none.
struct PullProgress {
  std::optional<std::string> status;
  std::optional<std::string> progress;
  std::optional<ProgressDetail> progress_detail;
  std::optional<std::string> id;
  std::optional<std::string> error;
};
TW_JSON_RECORD(PullProgress, (status), (progress), (progress_detail), (id), (error))

// status, progress, progressDetail and id of the item; error null.
PullProgress pull_progress_of(const engine::CreateImageInfo& item);

using PullItem = dispatch::Result<engine::CreateImageInfo, engine::EngineError>;

// An item whose `error` is set becomes a stream failure holding that text
// (engine_message()); anything else passes unchanged.
PullItem pull_error_to_result(PullItem item);

enum class PullEnd { finished, cancelled };
using PullOutcome = dispatch::Result<PullEnd, engine::EngineError>;

// Pulls `reference` on the engine. Every item without an error goes to
// `forward`; a false answer (its receiver is gone) ends the pull as
// cancelled, and so does the cancel signal, whichever wait it arrives in. An
// error item ends it with EngineError::stream_item of the engine's text; a
// failed request or broken stream with that failure. Leaving drops the
// engine's reply, which closes the request.
boost::asio::awaitable<PullOutcome> run_pull(engine::Client& client, std::string reference,
                                             std::optional<engine::DockerCredentials> credentials,
                                             util::OneshotReceiver& cancel,
                                             std::function<bool(const PullProgress&)> forward);

}  // namespace registry
