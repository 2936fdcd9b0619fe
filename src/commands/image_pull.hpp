#pragma once
// The pieces every image pull shares: the reference that is pulled, the
// request, the progress record forwarded to the page, and the rule that turns
// an error reported inside the progress stream into a failure.
#include "commands/registry_credentials.hpp"
#include "dispatch/result.hpp"
#include "engine/error.hpp"
#include "engine/models_container.hpp"
#include "engine/request.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace commands {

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

// The image with a tag: a digest reference or one that names a tag stays as
// it is; otherwise ":" and `tag` (or "latest") are added. A ":" before the
// last "/" belongs to a registry port.
std::string full_image_reference(std::string_view image, std::optional<std::string_view> tag = std::nullopt);

// POST /images/create?fromImage=reference with the credentials' header when
// there are any; no body.
engine::Request image_pull_request(std::string reference, const std::optional<DockerCredentials>& credentials);

using PullItem = dispatch::Result<engine::CreateImageInfo, engine::EngineError>;

// An item whose `error` is set becomes a stream failure holding that text
// (engine_message()); anything else passes unchanged.
PullItem pull_error_to_result(PullItem item);

}  // namespace commands
