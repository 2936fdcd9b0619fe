#pragma once
// Debugging a program in a pod: the debugger kinds known by name, the editor's
// attach configuration for a forwarded debugger port, and the ports a pod's
// containers declare (the debug page's container choices).
#include "dispatch/command_table.hpp"
#include "state/debug_session.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace commands::k8s {

using state::K8sDebugPreset;
using state::K8sDebugSession;

// One port a container of a pod declares.
struct K8sDebugContainerPort {
  std::string containerName;
  std::uint16_t port = 0;
  std::string protocol;  // "TCP" when the declaration has none
  std::optional<std::string> name;
};
TW_JSON_RECORD(K8sDebugContainerPort, (containerName), (port), (protocol), (name))

// The known kind named exactly `preset_name` (its protocol and debugger type),
// else a custom one whose debugger type follows the port; the port and the
// root are always the arguments'.
K8sDebugPreset debug_presets(std::string_view preset_name, std::uint16_t debug_port, std::string_view remote_root);

// The editor's attach configuration for the debugger reached at `local_port`:
// {"configurations": [{localRoot, name, port, remoteRoot, request, type}],
// "version": "0.2.0"}, members in byte order, indented by two spaces.
std::string debug_launch_config(const K8sDebugPreset& preset, std::uint16_t local_port, std::string_view pod_name,
                                std::string_view ns);

void register_debug_commands(dispatch::CommandTable& table);

}  // namespace commands::k8s
