// Deciding what kind of engine an endpoint is, and where to look for one.
#include "state/runtime_probe.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>

namespace runtime_probe_cases {

using state::classify_runtime;
using state::default_socket_candidates;
using state::detect_runtime_from_path;
using state::DetectedRuntimeKind;
using state::RuntimePreference;

// Checks how an endpoint is given an engine kind: from a parsed version record first, then from
// words in the endpoint text, then from reachability alone. The kind and the reachability together
// settle whether compose is offered and which reason stands in its place. Further tests pin the
// JSON text of a context and a probe result, the detection from a path alone, and the ordered
// sockets to look at. Reachability is passed in as a flag and the version as JSON text, so no
// engine or socket has to exist.
engine::VersionInfo version(std::string_view json) { return json_codec::parse_as<engine::VersionInfo>(json); }

TEST(ClassifyRuntime, VersionRecordThenEndpointText) {
  const std::string plain_tcp = "http://10.0.0.5:2375";
  struct Case {
    const char* name;
    std::string endpoint;
    bool reachable;
    // No value means that no record was obtained, which differs from a record that names no known
    // engine: with the first, a podman socket path still decides the kind.
    std::optional<std::string> version_json;
    DetectedRuntimeKind kind;
    bool compose;
    // Empty exactly where `compose` is true. An unreachable Docker socket keeps the kind docker
    // but loses compose, so the kind alone does not settle it.
    std::optional<std::string> reason;
  } cases[] = {
      {"a Podman component wins over a Docker platform name", plain_tcp, true,
       R"({"Platform":{"Name":"Docker Engine - Community"},"Components":[{"Name":"Podman Engine","Version":"4.3.1"}]})",
       DetectedRuntimeKind::podman, false, "podman_runtime"},
      {"Docker platform name", plain_tcp, true, R"({"Platform":{"Name":"Docker Engine - Community"}})",
       DetectedRuntimeKind::docker, true, std::nullopt},
      {"an engine component with all three versions", plain_tcp, true,
       R"({"Version":"1.0","ApiVersion":"1.41","MinAPIVersion":"1.12","Components":[{"Name":"Engine","Version":"1.0"}]})",
       DetectedRuntimeKind::docker, true, std::nullopt},
      {"an engine component without MinAPIVersion falls to the endpoint", plain_tcp, true,
       R"({"Version":"1.0","ApiVersion":"1.41","Components":[{"Name":"Engine","Version":"1.0"}]})",
       DetectedRuntimeKind::compatible, false, "runtime_compatible"},
      {"Engine2 is not the engine component", plain_tcp, true,
       R"({"Version":"1.0","ApiVersion":"1.41","MinAPIVersion":"1.12","Components":[{"Name":"Engine2"}]})",
       DetectedRuntimeKind::compatible, false, "runtime_compatible"},
      {"a word inside a string detail counts", plain_tcp, true,
       R"({"Components":[{"Name":"x","Details":{"Os":"built by Podman"}}]})", DetectedRuntimeKind::podman, false,
       "podman_runtime"},
      {"a word inside a number or object detail does not", plain_tcp, true,
       R"({"Components":[{"Name":"x","Details":{"a":5,"b":{"c":"podman"},"d":["docker"]}}]})",
       DetectedRuntimeKind::compatible, false, "runtime_compatible"},
      {"unreachable docker socket", "/var/run/docker.sock", false, std::nullopt, DetectedRuntimeKind::docker, false,
       "endpoint_unreachable"},
      {"unreachable plain TCP", plain_tcp, false, std::nullopt, DetectedRuntimeKind::unknown, false,
       "endpoint_unreachable"},
      {"reachable without a record, podman socket in capitals", "/RUN/PODMAN/PODMAN.SOCK", true, std::nullopt,
       DetectedRuntimeKind::podman, false, "podman_runtime"},
      {"reachable user podman socket", "/run/user/1000/podman/podman.sock", true, std::nullopt,
       DetectedRuntimeKind::podman, false, "podman_runtime"},
      {"reachable without a record at a plain URL", plain_tcp, true, std::nullopt, DetectedRuntimeKind::compatible,
       false, "runtime_compatible"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<engine::VersionInfo> v;
    // Without JSON the optional stays empty, and only the endpoint text and the flag are left to
    // decide.
    if (c.version_json) v = version(*c.version_json);
    // The expected kind is the same for all three preferences: the Podman component row must yield
    // podman even when docker is preferred.
    for (auto preference : {RuntimePreference::automatic, RuntimePreference::docker, RuntimePreference::podman}) {
      auto ctx = classify_runtime(preference, c.endpoint, c.reachable, v);
      EXPECT_EQ(ctx.preference, preference) << "echoed, never consulted";
      EXPECT_EQ(ctx.detected_kind, c.kind);
      EXPECT_EQ(ctx.compose_supported, c.compose);
      EXPECT_EQ(ctx.compose_disabled_reason, c.reason);
    }
  }
}

TEST(ClassifyRuntime, ContextJsonKeepsTheReasonKeyAlways) {
  // The path alone is enough here: reachable, no record, and still docker with compose on.
  auto ctx = classify_runtime(RuntimePreference::automatic, "/var/run/docker.sock", true, std::nullopt);
  // The dump is compared as text, so the order of the keys counts as well as their values. A
  // missing reason is written as null, not left out.
  EXPECT_EQ(json_codec::to_json(ctx).dump(),
            R"({"preference":"auto","detectedKind":"docker","composeSupported":true,"composeDisabledReason":null})");
  // Neither word occurs in this URL and it is unreachable, so the kind is unknown although podman
  // is preferred.
  state::RuntimeProbeResult r{false, state::ProbeTransport::tcp, "http://x:1",
                                 classify_runtime(RuntimePreference::podman, "http://x:1", false, std::nullopt)};
  EXPECT_EQ(json_codec::to_json(r).dump(),
            R"({"reachable":false,"transport":"tcp","resolvedEndpoint":"http://x:1","context":{"preference":"podman",)"
            R"("detectedKind":"unknown","composeSupported":false,"composeDisabledReason":"endpoint_unreachable"}})");
}

// The second argument matters only when neither word is found: the same TCP address gives
// compatible with true and unknown with false.
TEST(DetectRuntimeFromPath, SubstringsAfterLowerCasing) {
  EXPECT_EQ(detect_runtime_from_path("/var/run/docker.sock", false), DetectedRuntimeKind::docker);
  // The word is matched anywhere in the text: here it is a directory with a capital D, and the
  // last component is just "engine".
  EXPECT_EQ(detect_runtime_from_path("unix:///srv/Docker/engine", true), DetectedRuntimeKind::docker);
  EXPECT_EQ(detect_runtime_from_path("/x/podman/docker.sock", true), DetectedRuntimeKind::podman) << "podman first";
  EXPECT_EQ(detect_runtime_from_path("tcp://localhost:2375", true), DetectedRuntimeKind::compatible);
  EXPECT_EQ(detect_runtime_from_path("tcp://localhost:2375", false), DetectedRuntimeKind::unknown);
}

TEST(SocketCandidates, ByPreferenceWithTheUserSocket) {
  using V = std::vector<std::string>;
  const std::optional<std::string> none;
  struct Case {
    RuntimePreference preference;
    // An explicit path replaces the whole list, even one that looks like the other engine's.
    // Trailing slashes of `xdg` are dropped before the socket's path is added, so
    // "/run/user/1000/" gives no double slash, and "///" shrinks to nothing and adds no user
    // socket.
    std::optional<std::string> explicit_path, xdg;
    V expected;
  } cases[] = {
      {RuntimePreference::automatic, none, "/run/user/1000",
       V{"/var/run/docker.sock", "/run/user/1000/podman/podman.sock", "/run/podman/podman.sock"}},
      {RuntimePreference::automatic, none, none, V{"/var/run/docker.sock", "/run/podman/podman.sock"}},
      {RuntimePreference::docker, none, "/run/user/1000", V{"/var/run/docker.sock"}},
      {RuntimePreference::podman, none, "/run/user/1000/", V{"/run/user/1000/podman/podman.sock", "/run/podman/podman.sock"}},
      {RuntimePreference::podman, none, "///", V{"/run/podman/podman.sock"}},
      {RuntimePreference::podman, "/var/run/docker.sock", "/run/user/1000", V{"/var/run/docker.sock"}},
      {RuntimePreference::docker, "/x/podman.sock", none, V{"/x/podman.sock"}},
  };
  for (const auto& c : cases) EXPECT_EQ(default_socket_candidates(c.preference, c.explicit_path, c.xdg), c.expected);
  // An empty directory must count as none; joined as it is, it would give "/podman/podman.sock".
  EXPECT_EQ(state::user_podman_socket(std::string("")), std::nullopt);
}

}  // namespace runtime_probe_cases
