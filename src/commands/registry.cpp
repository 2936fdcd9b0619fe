#include "commands/registry.hpp"

#include "engine/api/images.hpp"
#include "engine/client.hpp"
#include "registry/credentials.hpp"
#include "state/with_engine.hpp"
#include "util/log.hpp"

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::Result;

constexpr std::string_view kTarget = "tarnowick_lib::commands::registry";

// The engine's answer to the probe; the login never reaches a log line.
awaitable<Result<RegistryTestResult>> test_on(engine::Client& client, std::string url, std::string username,
                                              std::string credential, std::string registry_type) {
  registry::RegistryCredentialParams login{std::move(username), std::move(credential), url};
  std::string probe = registry_probe_reference(url, registry_type);
  std::optional<engine::EngineError> failure;
  try {
    co_await engine::api::inspect_registry_image_as(client, std::move(probe), registry::registry_auth(login));
  } catch (const engine::EngineError& e) {
    failure = e;
  }
  if (!failure) {
    logging::info(kTarget, "Registry auth check succeeded for {}", url);
    co_return RegistryTestResult{true, "Authentication successful"};
  }
  if (failure->kind() == engine::ErrorKind::status && failure->status_code() == 401) {
    logging::info(kTarget, "Registry auth check failed (401) for {}", url);
    co_return RegistryTestResult{false, "Authentication failed: invalid credentials"};
  }
  if (failure->kind() == engine::ErrorKind::status && failure->status_code() == 404) {
    // The probe image is not expected to exist: the registry let the login in to say so.
    logging::info(kTarget, "Registry auth check succeeded for {} (probe image not found, but auth OK)", url);
    co_return RegistryTestResult{true, "Authentication successful"};
  }
  logging::info(kTarget, "Registry auth check failed for {}: {}", url, failure->what());
  co_return RegistryTestResult{false, std::string("Connection failed: ") + failure->what()};
}

}  // namespace

std::string registry_probe_reference(std::string_view url, std::string_view registry_type) {
  if (registry_type == "dockerhub") return "library/alpine:latest";
  std::string_view rest = url;
  if (rest.starts_with("https://"))
    rest.remove_prefix(8);
  else if (rest.starts_with("http://"))
    rest.remove_prefix(7);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  return std::string(rest) + "/test-connection-probe:latest";
}

void register_registry_commands(dispatch::CommandTable& table) {
  using dispatch::params;
  table.add_task("test_registry_connection",
                 params<std::string, std::string, std::string, std::string>("url", "username", "credential",
                                                                             "registryType"),
                 [](state::AppState& app, std::string url, std::string username, std::string credential,
                    std::string registry_type) {
                   return state::with_engine(app, test_on, std::move(url), std::move(username),
                                             std::move(credential), std::move(registry_type));
                 });
}

}  // namespace commands
