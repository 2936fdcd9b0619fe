#include "shell/facilities/args.hpp"
#include "shell/facilities/facilities.hpp"

namespace shell {

void register_process_facility(Shell& shell) {
  shell.register_facility("plugin:process|exit", [&shell](const FacilityCall& call, dispatch::CallReply reply) {
    int code = arg<std::optional<std::int32_t>>(call, "code").value_or(0);
    reply.resolve(nullptr);
    shell.exit(code);
  });
  // After an installed update: the exit path runs, then the executable starts again.
  shell.register_facility("plugin:process|restart", [&shell](const FacilityCall&, dispatch::CallReply reply) {
    reply.resolve(nullptr);
    shell.restart();
  });
}

}  // namespace shell
