#pragma once
// API discovery: the group versions the server serves and the resources of
// each, asked per group version so that one broken aggregated API (a version
// answering 503) does not hide the rest.
#include "kube/client.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kube {

struct ApiResource {
  std::string name;  // plural, or "pods/log" for a subresource
  std::string kind;
  bool namespaced = false;
  std::vector<std::string> verbs;
};

struct GroupVersionResources {
  std::string group_version;  // "v1", "apps/v1"
  std::vector<ApiResource> resources;
  std::optional<std::string> error;  // the failure of this group version alone
};

// Every served group version ("v1" first, then each group's versions in the
// server's order) with its resources or its own error. Failing to read the
// group lists themselves throws KubeError.
boost::asio::awaitable<std::vector<GroupVersionResources>> discover(Client& client);

}  // namespace kube
