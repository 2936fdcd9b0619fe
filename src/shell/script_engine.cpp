#include "shell/script_engine.hpp"

#include <cstdlib>

namespace shell {

void set_script_engine_options() {
  for (const auto& option : kScriptEngineOptions) ::setenv(option.variable, option.value, /*overwrite=*/0);
}

}  // namespace shell
