#include "commands/image.hpp"

#include "engine/api/images.hpp"
#include "state/app_state.hpp"
#include "state/with_engine.hpp"

namespace commands {

void register_image_commands(dispatch::CommandTable& table) {
  table.add_task("list_image", dispatch::params<>(),
                 [](state::AppState& app) { return state::with_engine(app, engine::api::list_images); });
}

}  // namespace commands
