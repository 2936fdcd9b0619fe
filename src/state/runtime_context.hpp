#pragma once
// What the core knows of the engine behind a connection: the kind the user
// prefers, the kind it detected, and whether compose commands may run there.
#include "util/json_codec.hpp"

#include <optional>
#include <string>

namespace state {

// Which engine the user wants on the far side of a connection; auto by default.
enum class RuntimePreference { automatic, docker, podman };
TW_JSON_ENUM(RuntimePreference, (automatic, "auto"), (docker), (podman))

// What the core concluded about an engine.
enum class DetectedRuntimeKind { docker, podman, compatible, unknown };
TW_JSON_ENUM(DetectedRuntimeKind, (docker), (podman), (compatible), (unknown))

struct RuntimeContext {
  RuntimePreference preference = RuntimePreference::automatic;
  DetectedRuntimeKind detected_kind = DetectedRuntimeKind::unknown;
  bool compose_supported = false;
  // A reason code when compose is not supported; written as null otherwise.
  std::optional<std::string> compose_disabled_reason;

  bool operator==(const RuntimeContext&) const = default;
};
TW_JSON_RECORD(RuntimeContext, (preference), (detected_kind, "detectedKind"), (compose_supported, "composeSupported"),
               (compose_disabled_reason, "composeDisabledReason"))

}  // namespace state
