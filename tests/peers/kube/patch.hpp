#pragma once
// The patch forms a PATCH request may carry, applied to a copy of the live object.
#include <string>

#include "store.hpp"

namespace kube {

// RFC 7386.
void merge_patch(json& target, const json& patch);
// Kubernetes' strategic merge: lists of objects merge by their key, `$patch`
// directives, `$deleteFromPrimitiveList/`, `$setElementOrder/` and `$retainKeys`.
void strategic_merge_patch(json& target, const json& patch);
// RFC 6902; throws std::exception with the reason on a failed operation.
json json_patch(const json& target, const json& ops);

}  // namespace kube
