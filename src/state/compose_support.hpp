#pragma once
// What a connection means for the compose verbs: whether its engine runs
// them, and the DOCKER_HOST that points the docker client at it.
#include "dispatch/app_error.hpp"
#include "state/connection_records.hpp"
#include "state/runtime_context.hpp"

#include <optional>
#include <string>

namespace state {

// Nothing when the context says compose is supported; else Command with the
// reason: Podman's own text, "Compose CLI is not supported: REASON", or the
// text for a context without a reason.
std::optional<dispatch::AppError> compose_unsupported_error(const RuntimeContext& context);

// The engine address the docker client is given for this connection. Always
// set, the default local socket too: an inherited DOCKER_HOST or docker context
// would otherwise send the verbs to another engine than the one shown. "http://"
// and "https://" become "tcp://", the form the docker client reads.
std::string docker_host_for(const DockerClient& client);

}  // namespace state
