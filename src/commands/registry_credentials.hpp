#pragma once
// Registry credentials as the front end hands them over, and the engine's
// credential record that travels with an image pull or push. Neither the
// record nor the header that carries it is ever logged or stored.
#include "engine/request.hpp"
#include "util/json_codec.hpp"

#include <optional>
#include <string>

namespace commands {

// The optional `credentials` argument of the pull, push, upgrade-check and
// upgrade commands: read as std::optional<RegistryCredentialParams>, so a
// missing key or null means none.
struct RegistryCredentialParams {
  std::string username;
  // The secret in clear text or in the standard base64 form the front end keeps it in.
  std::string credential;
  std::string serveraddress;
};
TW_JSON_RECORD(RegistryCredentialParams, (username), (credential), (serveraddress))

// The engine API's authentication record; written with all seven members.
struct DockerCredentials {
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> auth;
  std::optional<std::string> email;
  std::optional<std::string> serveraddress;
  std::optional<std::string> identitytoken;
  std::optional<std::string> registrytoken;
};
TW_JSON_RECORD(DockerCredentials, (username), (password), (auth), (email), (serveraddress), (identitytoken),
               (registrytoken))

// The password is `credential` decoded when it is canonical base64 of UTF-8
// text, else `credential` as it is. Never fails.
std::string credential_password(const std::string& credential);

// username, password and serveraddress filled, the rest null.
DockerCredentials registry_auth(const RegistryCredentialParams& params);

// The X-Registry-Auth header of a request with these credentials: the
// record as compact JSON in URL-safe base64, as the engine reads it.
engine::Headers registry_auth_headers(const DockerCredentials& credentials);

}  // namespace commands
