#pragma once
// Images of the current engine: listing, inspection, history, registry
// inspection and search, removal, tagging, pruning, archive import and
// export, the image totals and the stop of a running pull. Engine failures
// become DockerApiError; local file failures IoError.
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace commands {

// The answer of prune_images: one text per item of the engine's reply (the
// deleted id, or "" for an untag report) and the bytes freed.
struct ImagePruneResult {
  std::vector<std::string> images_deleted;
  std::int64_t space_reclaimed = 0;
};
TW_JSON_RECORD(ImagePruneResult, (images_deleted), (space_reclaimed))

// The answer of export_image; a failed export is an error, never success false.
struct ExportImageResult {
  bool success = true;
  std::string message;
  std::optional<std::string> file_path;
};
TW_JSON_RECORD(ExportImageResult, (success), (message), (file_path))

// list_image, inspect_image, image_history, get_image_stats,
// inspect_registry_image, search_images, remove_image, tag_image,
// prune_images, import_image, export_image, cancel_pull_image.
void register_image_commands(dispatch::CommandTable& table);

}  // namespace commands
