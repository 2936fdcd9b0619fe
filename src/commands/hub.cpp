/*
 * Puts the public registry's web API on the command table. Each handler ignores the application
 * state, so these commands need no engine connection, and hands its arguments straight to the
 * registry function of the same name, whose awaitable becomes the command's answer.
 */
#include "commands/hub.hpp"

#include "registry/hub_api.hpp"
#include "state/app_state.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace commands {

void register_hub_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  using Page = std::optional<std::uint32_t>;
  // A page or page size the caller leaves out arrives as nullopt and is passed on as such; no
  // default is chosen here.
  table.add_task("search_hub_images", params<std::string, Page, Page>("query", "page", "pageSize"),
                 [](AppState&, std::string query, Page page, Page page_size) {
                   return registry::search_hub_images(std::move(query), page, page_size);
                 });
  table.add_task("get_hub_image_detail", params<std::string, std::string>("namespace", "name"),
                 [](AppState&, std::string namespace_, std::string name) {
                   return registry::get_hub_image_detail(std::move(namespace_), std::move(name));
                 });
  table.add_task("get_hub_image_tags",
                 params<std::string, std::string, Page, Page>("namespace", "name", "page", "pageSize"),
                 [](AppState&, std::string namespace_, std::string name, Page page, Page page_size) {
                   return registry::get_hub_image_tags(std::move(namespace_), std::move(name), page, page_size);
                 });
}

}  // namespace commands
