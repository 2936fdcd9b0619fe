#pragma once
// Building a cluster's client from a kubeconfig context, as the connect and
// import commands do. Nothing is sent to the cluster here.
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"
#include "state/kube_clusters.hpp"

#include <optional>
#include <string>

namespace state {

// "config" in ".kube" of the user's profile folder; "" when there is none.
std::string default_kubeconfig_path();

// The kubeconfig at `path` (else the default lookup, which honours
// KUBECONFIG), the given context (else the file's current-context): a client,
// KubeconfigParseError with the reader's message, or KubeClientError when
// valid settings still make no client.
dispatch::Result<KubeClient> build_kube_client(const std::optional<std::string>& context,
                                               const std::optional<std::string>& path);

}  // namespace state
