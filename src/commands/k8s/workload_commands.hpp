#pragma once
// The commands the workload kinds share, each registered for one kind: the list (list_command.hpp),
// scale and restart (merge patches, field manager "tarnowick"). The detail, delete, suspend and
// trigger commands stay with their kinds.
#include "commands/k8s/list_command.hpp"
#include "dispatch/command_table.hpp"
#include "kube/resource.hpp"
#include "kube/typed_list.hpp"
#include "kube/workload_requests.hpp"
#include "state/app_state.hpp"
#include "state/with_kube.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace commands::k8s {

void add_scale_command(dispatch::CommandTable& table, std::string name, kube::Kind kind);
void add_restart_command(dispatch::CommandTable& table, std::string name, kube::Kind kind);

}  // namespace commands::k8s
