#pragma once
// Registry credentials as the front end hands them over, and what they become
// on the way out: the engine's credential record of a pull or push, and the
// Basic authorisation of a request to the registry itself. None of these is
// ever logged or stored.
#include "engine/models/images.hpp"
#include "util/json_codec.hpp"

#include <string>

namespace registry {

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

// The password is `credential` decoded when it is canonical base64 of UTF-8
// text, else `credential` as it is. Never fails.
std::string credential_password(const std::string& credential);

// username, password and serveraddress filled, the rest null.
engine::DockerCredentials registry_auth(const RegistryCredentialParams& params);

// "Basic " and base64 of "user:password", the password by the transfer-form rule.
std::string basic_authorization(const RegistryCredentialParams& credentials);

}  // namespace registry
