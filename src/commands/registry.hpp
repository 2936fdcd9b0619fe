#pragma once
// Does a registry accept a login? `test_registry_connection` asks the engine
// for the manifest of a probe image in that registry with the login, and
// tells an accepted login from a refused or unreachable registry.
#include "dispatch/command_table.hpp"
#include "util/json_codec.hpp"

#include <string>
#include <string_view>

namespace commands {

struct RegistryTestResult {
  bool success = false;
  std::string message;
};
TW_JSON_RECORD(RegistryTestResult, (success), (message))

// "library/alpine:latest" for "dockerhub"; else the address without its
// http(s) scheme and trailing "/", then "/test-connection-probe:latest".
std::string registry_probe_reference(std::string_view url, std::string_view registry_type);

// test_registry_connection.
void register_registry_commands(dispatch::CommandTable& table);

}  // namespace commands
