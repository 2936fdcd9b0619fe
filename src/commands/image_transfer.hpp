#pragma once
// Images to and from registries: `pull_image` forwards the engine's progress
// items and can be cancelled by its task id (cancel_pull_image), `push_image`
// relays the push's items; both take the registry login as `credentials`.
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <optional>
#include <string>

namespace commands {

struct PullImageOptions {
  std::optional<std::string> tag;  // pulled when the image names none; "latest" when absent
};
TW_JSON_RECORD(PullImageOptions, (tag))

struct PullImageResult {
  bool cancelled = false;  // cancelled, or the page's channel gone
};
TW_JSON_RECORD(PullImageResult, (cancelled))

// One message of a push's channel.
struct PushProgress {
  std::optional<std::string> status;
  std::optional<std::string> progress;
  std::optional<std::string> error;
};
TW_JSON_RECORD(PushProgress, (status), (progress), (error))

// pull_image, push_image.
void register_image_transfer_commands(dispatch::CommandTable& table);

}  // namespace commands
