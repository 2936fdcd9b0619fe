#include "commands/registry.hpp"

#include "engine/api/images.hpp"
#include "engine/client.hpp"
#include "registry/credentials.hpp"
#include "state/with_engine.hpp"
#include "util/log.hpp"
#include "util/trim.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace commands {

namespace {

using boost::asio::awaitable;
using dispatch::Result;

constexpr std::string_view kRegistryLog = "tarnowick_lib::commands::registry";

// A 404 means the registry let the login in and said the probe is missing
// only when the engine passes on the registry's own words for that. The
// engine answers 404 for other things as well (a reference it cannot route,
// and on some versions a registry it cannot reach), which prove nothing.
bool registry_says_missing(const engine::EngineError& e) {
  std::string text = e.engine_message();
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("manifest unknown") != std::string::npos || text.find("name unknown") != std::string::npos ||
         text.find("not known to registry") != std::string::npos || text.starts_with("not found:");
}

// The engine's answer to the probe; the login never reaches a log line.
awaitable<Result<RegistryTestResult>> test_on(engine::Client& client, std::string typed_url, std::string username,
                                              std::string credential, std::string registry_type) {
  // Trimmed as a typed field is: a stored address may carry a line break.
  std::string url(util::trim_whitespace(typed_url));
  if (registry_type != "dockerhub" && !is_registry_address(url)) {
    logging::info(kRegistryLog, "Registry auth check failed for {}: not a registry address", url);
    co_return RegistryTestResult{false, fmt::format("Connection failed: \"{}\" is not a registry address", url)};
  }
  registry::RegistryCredentialParams login{std::move(username), std::move(credential), url};
  std::string probe = registry_probe_reference(url, registry_type);
  std::optional<engine::EngineError> failure;
  try {
    co_await engine::api::inspect_registry_image_as(client, std::move(probe), registry::registry_auth(login));
  } catch (const engine::EngineError& e) {
    failure = e;
  }
  if (!failure) {
    logging::info(kRegistryLog, "Registry auth check succeeded for {}", url);
    co_return RegistryTestResult{true, "Authentication successful"};
  }
  if (failure->kind() == engine::ErrorKind::status && failure->status_code() == 401) {
    logging::info(kRegistryLog, "Registry auth check failed (401) for {}", url);
    co_return RegistryTestResult{false, "Authentication failed: invalid credentials"};
  }
  if (failure->kind() == engine::ErrorKind::status && failure->status_code() == 404 && registry_says_missing(*failure)) {
    // The probe image is not expected to exist: the registry let the login in to say so.
    logging::info(kRegistryLog, "Registry auth check succeeded for {} (probe image not found, but auth OK)", url);
    co_return RegistryTestResult{true, "Authentication successful"};
  }
  logging::info(kRegistryLog, "Registry auth check failed for {}: {}", url, failure->what());
  co_return RegistryTestResult{false, std::string("Connection failed: ") + failure->what()};
}

}  // namespace

namespace {

// The address without its http(s) scheme and trailing "/".
std::string_view address_of(std::string_view url) {
  if (url.starts_with("https://"))
    url.remove_prefix(8);
  else if (url.starts_with("http://"))
    url.remove_prefix(7);
  while (url.ends_with('/')) url.remove_suffix(1);
  return url;
}

}  // namespace

bool is_registry_address(std::string_view url) {
  std::string_view rest = address_of(url);
  auto slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  // host[:port], the host a name or an address (an IPv6 one in brackets).
  std::string_view port;
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : host.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    std::string_view after = host.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':') || after.size() == 1) return false;
      port = after.substr(1);
    }
  } else {
    if (auto colon = host.find(':'); colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
      if (port.empty()) return false;
    }
    if (host.empty() || host.front() == '-' || host.front() == '.' || host.back() == '-' || host.back() == '.') return false;
    for (char c : host)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // A path below the host: lower-case reference components.
  if (!path.empty()) {
    for (char c : path)
      if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-' && c != '/') return false;
    if (path.starts_with('/') || path.find("//") != std::string_view::npos) return false;
  }
  return true;
}

std::string registry_probe_reference(std::string_view url, std::string_view registry_type) {
  if (registry_type == "dockerhub") return "library/alpine:latest";
  return std::string(address_of(url)) + "/test-connection-probe:latest";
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
