#pragma once
// The commands of the configuration, networking, storage and access kinds (config maps and secrets,
// services, endpoints, ingresses, network policies, claims, storage classes, service accounts, roles
// and their bindings), registered together: the application and the tests of those pages take the
// same set.
#include "dispatch/command_table.hpp"

namespace commands::k8s {

void register_config_kind_commands(dispatch::CommandTable& table);

}  // namespace commands::k8s
