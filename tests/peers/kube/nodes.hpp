#pragma once
// The cluster's nodes: a control plane and its agents, as a kubelet reports them.
#include <string>

#include "api.hpp"

namespace kube {
// "{prefix}-server-0", "{prefix}-agent-0", ... when no node exists yet.
void seed_nodes(Api& api, const std::string& prefix, int servers, int agents);
}
