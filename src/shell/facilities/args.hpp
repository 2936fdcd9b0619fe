#pragma once
// Arguments of a facility command, read with the same reader and messages as
// the application's commands ("invalid args `db` for command `plugin:sql|load`: ...").
#include "dispatch/args.hpp"
#include "shell/shell.hpp"

#include <stdexcept>
#include <string_view>

namespace shell {

// Throws with the reader's message, which rejects the call.
template <class T>
T arg(const FacilityCall& call, std::string_view key) {
  auto r = dispatch::read_arg<T>(call.call, key);
  if (!r) throw std::invalid_argument(r.error().text);
  return std::move(r.value());
}

}  // namespace shell
