/*
 * Turns a login from the front end into the forms that the engine and a registry take. Both paths
 * get the password by the same rule, so they send the same secret.
 */
#include "registry/credentials.hpp"

#include "util/base64.hpp"
#include "util/utf8.hpp"

namespace registry {

std::string credential_password(const std::string& credential) {
  auto decoded = util::base64_decode(credential);
  // "YWJj" gives "abc"; "p@ss" is no base64 and stays.
  if (decoded && util::is_valid_utf8(*decoded)) return std::move(*decoded);
  return credential;
}

engine::DockerCredentials registry_auth(const RegistryCredentialParams& params) {
  engine::DockerCredentials out;
  out.username = params.username;
  out.password = credential_password(params.credential);
  out.serveraddress = params.serveraddress;
  return out;
}

std::string basic_authorization(const RegistryCredentialParams& credentials) {
  return "Basic " + util::base64_encode(credentials.username + ":" + credential_password(credentials.credential));
}

}  // namespace registry
