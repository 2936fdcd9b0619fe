#include "commands/image.hpp"

#include "engine/client.hpp"
#include "state/app_state.hpp"
#include "state/client_registry.hpp"

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::Result;

awaitable<Result<std::vector<engine::ImageSummary>>> list_image(const state::AppState& app) {
  auto client = co_await state::get_docker_client(app);
  if (!client) co_return std::move(client.error());
  try {
    auto request = list_images_request();
    co_return image_list(co_await client.value()->json(std::move(request)));
  } catch (const engine::EngineError& e) {
    co_return state::docker_api_error(e);
  }
}

}  // namespace

engine::Request list_images_request() { return engine::Request{.path = "/images/json"}; }

std::vector<engine::ImageSummary> image_list(const engine::Json& reply) {
  auto list = engine::read_model<std::vector<engine::ImageSummary>>(reply);
  for (auto& image : list) image = engine::complete_image_summary(std::move(image));
  return list;
}

void register_image_commands(dispatch::CommandTable& table) {
  table.add_task("list_image", dispatch::params<>(), [](state::AppState& app) { return list_image(app); });
}

}  // namespace commands
