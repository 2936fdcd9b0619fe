#include "commands/k8s/storage_class.hpp"

#include "kube/storage_views.hpp"
#include "kube/resource.hpp"
#include "kube/typed_list.hpp"
#include "state/app_state.hpp"
#include "state/with_kube.hpp"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace commands::k8s {

namespace {

using boost::asio::awaitable;
using kube::Kind;
using kube::Scope;
using namespace kube::views;

const Kind kStorageClasses{"storage.k8s.io", "v1", "storageclasses", false};

awaitable<kube::RowsText<K8sStorageClassInfo>> list_storage_classes(kube::Client& client) {
  return kube::list_views<kube::models::StorageClass, to_storage_class_info>(client, kStorageClasses, Scope::cluster());
}

}  // namespace

void register_storage_class_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  using state::AppState;
  table.add_task("k8s_list_storage_classes", params<std::string>("clusterId"), [](AppState& app, std::string cluster_id) {
    return state::with_kube(app, std::move(cluster_id), list_storage_classes);
  });
}

}  // namespace commands::k8s
