#pragma once
// The namespaces of a cluster, for the namespace selection.
#include "dispatch/command_table.hpp"

namespace commands::k8s {

void register_namespace_commands(dispatch::CommandTable& table);

}  // namespace commands::k8s
