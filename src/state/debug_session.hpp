#pragma once
// The records of the Kubernetes debug sessions, as AppState::debug_sessions
// keeps them and the debug page reads them.
#include "util/json_codec.hpp"

#include <cstdint>
#include <string>

namespace state {

// One debugger kind as one session uses it.
struct K8sDebugPreset {
  std::string name;
  std::uint16_t debugPort = 0;
  std::string protocol;    // "Inspector", "DAP" or "Custom"
  std::string vscodeType;  // the attach configuration's "type"
  std::string remoteRoot;
};
TW_JSON_RECORD(K8sDebugPreset, (name), (debugPort), (protocol), (vscodeType), (remoteRoot))

// One debugger port of a pod forwarded to the loopback interface. The session
// stays listed after its pod went away ("ended") until the user dismisses it.
struct K8sDebugSession {
  std::string sessionId;  // a random UUID v4, the registry key
  std::string podName;
  std::string container;  // the user's choice, shown; the forward reaches the pod
  std::string namespace_;
  std::string clusterId;
  K8sDebugPreset preset;
  std::uint16_t localPort = 0;   // the port the forward bound
  std::uint16_t remotePort = 0;  // the debugger's port in the pod
  std::string forwardId;
  std::string status;  // "active" or "ended"
  std::string launchConfig;
};
TW_JSON_RECORD(K8sDebugSession, (sessionId), (podName), (container), (namespace_, "namespace"), (clusterId), (preset),
               (localPort), (remotePort), (forwardId), (status), (launchConfig))

}  // namespace state
