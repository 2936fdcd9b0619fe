#pragma once
// The built-in kinds that several files call: one definition each, so that
// the files compiled together in a batch do not define them twice.
#include "kube/resource.hpp"

namespace kube {

inline const Kind kPods{"", "v1", "pods", true};
inline const Kind kEvents{"", "v1", "events", true};
inline const Kind kServices{"", "v1", "services", true};
inline const Kind kEndpoints{"", "v1", "endpoints", true};
inline const Kind kDeployments{"apps", "v1", "deployments", true};
inline const Kind kJobs{"batch", "v1", "jobs", true};

}  // namespace kube
