// What socket_forward and unforward decide before any network: the secret's
// decoding and the local engine's socket.
#include "commands/forward.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace forward_arguments_cases {

// Flattens a result into one string, so a table row can check the kind of secret and its text, or
// the exact serialized error.
std::string outcome(const state::Authentication& auth) {
  auto r = commands::decode_auth_secret(auth);
  if (!r) return dispatch::serialize_app_error(r.error()).dump();
  return (r.value().is_password() ? "password:" : "key:") + r.value().secret();
}

// The third row lacks its "==" padding and must fail; the last is valid base64 but decodes to the
// bytes FF FE, which are not UTF-8.
TEST(DecodeAuthSecret, Base64OfUtf8Only) {
  std::pair<state::Authentication, std::string> cases[] = {
      {state::Authentication::password("aHVudGVyMg=="), "password:hunter2"},
      {state::Authentication::public_key("a2V5"), "key:key"},
      {state::Authentication::password("aHVudGVyMg"), R"({"type":"DecodeError","message":"the secret is not valid base64"})"},
      {state::Authentication::password("not base64!"), R"({"type":"DecodeError","message":"the secret is not valid base64"})"},
      {state::Authentication::password("//4="), R"({"type":"InvalidUtf8","message":"the decoded secret is not valid UTF-8"})"},
  };
  for (const auto& [auth, expected] : cases) EXPECT_EQ(outcome(auth), expected);
}

TEST(ResolveLocalSocket, ExplicitPathElseFirstExistingCandidate) {
  using P = state::RuntimePreference;
  // mkdtemp writes the generated name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/twk-xdg-XXXXXX";
  std::filesystem::path xdg = mkdtemp(tmpl);
  std::filesystem::create_directories(xdg / "podman");
  { std::ofstream(xdg / "podman" / "podman.sock") << ""; }
  // The automatic case depends on whether this machine has a Docker socket, so its expected value
  // is chosen at run time.
  const bool docker_here = std::filesystem::exists("/var/run/docker.sock");
  // The explicit path does not exist, yet it must come back unchanged.
  EXPECT_EQ(commands::resolve_local_socket(P::podman, "/x/y.sock", xdg.string()), "/x/y.sock");
  // Holds with or without a Docker socket on the machine, and the Podman file must not be picked
  // instead.
  EXPECT_EQ(commands::resolve_local_socket(P::docker, std::nullopt, xdg.string()), "/var/run/docker.sock");
  // The candidate is an empty regular file, so its presence must be enough without a connection.
  EXPECT_EQ(commands::resolve_local_socket(P::podman, std::nullopt, xdg.string()), (xdg / "podman/podman.sock").string());
  EXPECT_EQ(commands::resolve_local_socket(P::automatic, std::nullopt, xdg.string()),
            docker_here ? "/var/run/docker.sock" : (xdg / "podman/podman.sock").string());
  std::filesystem::remove_all(xdg);
}

}  // namespace forward_arguments_cases
