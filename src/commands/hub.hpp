#pragma once
// The public registry's catalogue through its web API: repository search,
// one repository's description, and its tags a page at a time.
#include "dispatch/command_table.hpp"

namespace commands {

// search_hub_images, get_hub_image_detail, get_hub_image_tags.
void register_hub_commands(dispatch::CommandTable& table);

}  // namespace commands
