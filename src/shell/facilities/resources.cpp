/*
 * Lets the page release a resource by its number; when the table closes nothing for that number,
 * the page gets an error.
 */
#include "shell/facilities/args.hpp"
#include "shell/facilities/facilities.hpp"

#include <fmt/format.h>

namespace shell {

void register_resources_facility(Shell& shell) {
  shell.register_facility("plugin:resources|close", [&shell](const FacilityCall& call, dispatch::CallReply reply) {
    auto rid = arg<std::uint32_t>(call, "rid");
    if (!shell.resources().close(rid)) throw std::runtime_error(fmt::format("resource {} not found", rid));
    reply.resolve(nullptr);
  });
}

}  // namespace shell
