/*
 * Maps each health reason to a string literal, so the returned view stays valid for the whole run.
 */
#include "platform/wsl_health.hpp"

namespace platform {

std::string_view reason_name(DaemonHealthReason reason) {
  switch (reason) {
    case DaemonHealthReason::PingFailed: return "PingFailed";
    case DaemonHealthReason::DockerInfoFailed: return "DockerInfoFailed";
    case DaemonHealthReason::ProcessMissing: return "ProcessMissing";
    case DaemonHealthReason::Timeout: return "Timeout";
    case DaemonHealthReason::VmStopped: return "VmStopped";
  }
  // Reached only by a value outside the listed enumerators.
  return "Unknown";
}

}  // namespace platform
