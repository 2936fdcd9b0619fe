#pragma once
// Images of the current engine: `list_image`.
#include "dispatch/command_table.hpp"
#include "engine/models_container.hpp"
#include "engine/request.hpp"

#include <vector>

namespace commands {

// GET /images/json with no query: the engine's defaults decide what is listed.
engine::Request list_images_request();

// The engine's list in its order, each record with every key but VirtualSize
// and Manifests present.
std::vector<engine::ImageSummary> image_list(const engine::Json& reply);

void register_image_commands(dispatch::CommandTable& table);

}  // namespace commands
