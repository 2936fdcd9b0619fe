#pragma once
// What the backup and the restore of a container share beyond the archive:
// their progress message, and the short-lived helper containers through
// which volume data is read out of the engine and written back. Calls throw
// engine::EngineError, as the engine client does.
#include "dispatch/app_error.hpp"
#include "dispatch/args.hpp"
#include "dispatch/channel.hpp"
#include "engine/error.hpp"
#include "util/json.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {
class Client;
}

namespace services::backup {

inline constexpr std::string_view kHelperImage = "alpine:latest";
// Every helper carries it; the start-up sweep removes helpers an earlier run left behind.
inline constexpr std::string_view kHelperLabel = "tarnowick.backup";
inline constexpr std::string_view kHelperMount = "/data";

struct ProgressStage {
  std::string name;
  std::uint32_t current = 0;
  std::uint32_t total = 0;
};
TW_JSON_RECORD(ProgressStage, (name), (current), (total))
struct ProgressBytes {
  std::uint64_t bytes = 0;
};
TW_JSON_RECORD(ProgressBytes, (bytes))
struct ProgressCompleted {
  std::string path;
  std::uint64_t size = 0;
};
TW_JSON_RECORD(ProgressCompleted, (path), (size))
struct ProgressError {
  std::string message;
};
TW_JSON_RECORD(ProgressError, (message))

// One message on a backup's or restore's channel: {"type": "Stage", "name", "current", "total"}, …
struct BackupProgress : std::variant<ProgressStage, ProgressBytes, ProgressCompleted, ProgressError> {
  using variant::variant;
};
TW_JSON_UNION(BackupProgress, json_codec::internal("type"), "Stage", "BytesWritten", "Completed", "Error")

// Sends one message; a page that cannot take it does not stop the run.
void send_progress(const dispatch::ChannelPtr& channel, const BackupProgress& message);
void send_stage(const dispatch::ChannelPtr& channel, std::string name, std::uint32_t current, std::uint32_t total);

// The engine's failure as the command's error.
dispatch::AppError engine_failure(const engine::EngineError& error);

// The create body of a helper mounting `volume` at /data ("ro" or "rw").
util::Json helper_create_body(std::string_view volume, std::string_view mode, const std::vector<std::string>& command);
// "tarnowick-backup-{uuid v4}"
std::string helper_name();

// Creates and starts a helper; returns its id. A helper that fails to start
// stays (its label gets it swept) unless `remove_unstarted`. `created` hears
// the helper's name before the create request and its id once the engine
// has made it, so that a run stopped on the way can still remove it.
boost::asio::awaitable<std::string> create_helper_container(engine::Client& client, std::string volume,
                                                            std::string mode, std::vector<std::string> command,
                                                            bool remove_unstarted = false,
                                                            std::function<void(const std::string&)> created = {});
// Stops (one second's grace) and deletes a helper; never fails.
boost::asio::awaitable<void> remove_helper_container(engine::Client& client, std::string id);

// Runs `command` in the running helper and waits for it to end; a failure
// to run it, or a non-zero exit, is an EngineError (stream kind).
boost::asio::awaitable<void> run_in_helper(engine::Client& client, std::string id, std::vector<std::string> command);

}  // namespace services::backup
