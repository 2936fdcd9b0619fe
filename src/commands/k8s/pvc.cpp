#include "commands/k8s/pvc.hpp"

#include "commands/k8s/list_command.hpp"
#include "commands/k8s/object_writes.hpp"
#include "kube/storage_views.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace commands::k8s {

namespace {

const kube::Kind kClaims{"", "v1", "persistentvolumeclaims", true};

}  // namespace

void register_pvc_commands(dispatch::CommandTable& table) {
  add_list_command<kube::views::to_pvc_info>(table, "k8s_list_pvcs", kClaims);
  // A claim a pod still uses stays in deletion: the command answers once the server took the request.
  add_delete_command(table, "k8s_delete_pvc", kClaims);
}

}  // namespace commands::k8s
