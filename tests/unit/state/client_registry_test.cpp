// The client registry without an engine: connection keys, URLs, runtime
// contexts, Kubernetes lookups and a client that cannot be opened.
#include "../../peers/engine_test_support.hpp"

#include "state/client_registry.hpp"

#include <gtest/gtest.h>

namespace client_registry_cases {

using namespace engine_test;
using state::DockerClient;

// Checks how client values turn into keys, endpoints and error texts, and what the registry
// remembers about them. Tables cover the plain functions, while the fixture's tests run coroutines
// against one app state. Order matters there: switching to a client records the client and its
// runtime context, setting a client records no context, and a context lookup goes by whichever
// client is current. Errors are compared in serialized form, so field order and wording count.
std::string serialized(const dispatch::AppError& e) { return dispatch::serialize_app_error(e).dump(); }

TEST(ClientKey, PerVariant) {
  // Key and endpoint are separate: a local client without a socket has the key LOCALHOST and uses
  // /var/run/docker.sock, while naming that same path gives a longer key for the same endpoint.
  struct Case {
    DockerClient client;
    std::string key, endpoint;
  } cases[] = {
      {state::LocalClient{"LOCALHOST", std::nullopt}, "LOCALHOST", "/var/run/docker.sock"},
      {state::LocalClient{"LOCALHOST", "/var/run/docker.sock"}, "LOCALHOST:/var/run/docker.sock", "/var/run/docker.sock"},
      {state::LocalClient{"LOCALHOST", "unix:///run/x.sock"}, "LOCALHOST:unix:///run/x.sock", "/run/x.sock"},
      {state::RemoteClient{"me@host:22", "http://127.0.0.1:4000"}, "me@host:22", "http://127.0.0.1:4000"},
      {state::RemoteClient{"me@host:22", "http://127.0.0.1:5000"}, "me@host:22", "http://127.0.0.1:5000"},
      {state::TcpClient{"TCP", "http://10.0.0.5:2375"}, "TCP:http://10.0.0.5:2375", "http://10.0.0.5:2375"},
      {state::Wsl2Client{"LOCALHOST", 2375}, "LOCALHOST:wsl2:2375", "http://127.0.0.1:2375"},
      {state::Wsl2Client{"LOCALHOST", 80}, "LOCALHOST:wsl2:80", "http://127.0.0.1:80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state::client_key(c.client), c.key);
    EXPECT_EQ(state::engine_endpoint(c.client), c.endpoint);
  }
}

TEST(NormalizeTcpUrl, PrefixesComparedExactly) {
  std::pair<const char*, const char*> cases[] = {
      {"tcp://10.0.0.5:2375", "http://10.0.0.5:2375"}, {"http://10.0.0.5:2375", "http://10.0.0.5:2375"},
      {"https://h:2376", "https://h:2376"},             {"10.0.0.5:2375", "http://10.0.0.5:2375"},
      {"", "http://"},                                  {"TCP://h:1", "http://TCP://h:1"},
      {" h:1", "http:// h:1"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(state::normalize_tcp_url(in), out) << in;
}

class ClientRegistry : public ::testing::Test {
 protected:
  state::AppState app = state::make_app_state();
};

TEST_F(ClientRegistry, RuntimeContextIsOnlyWhatSwitchClientRecorded) {
  // A fresh state already has a current client, the LOCALHOST one named in the message, but no
  // context for it.
  auto missing = run(state::get_runtime_context(app));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(serialized(missing.error()),
            R"({"type":"NotFound","message":"Runtime context not found for client LOCALHOST"})");

  DockerClient tcp = state::TcpClient{"TCP", "http://h:1"};
  state::RuntimeContext first{state::RuntimePreference::automatic, state::DetectedRuntimeKind::docker, true, {}};
  // Differs from the first in all four values, so the comparison below would also catch a merge of
  // the two.
  state::RuntimeContext second{state::RuntimePreference::podman, state::DetectedRuntimeKind::podman, false,
                               "podman_runtime"};
  run(state::switch_client(app, tcp, first));
  run(state::switch_client(app, tcp, second));
  EXPECT_EQ(run(state::get_current_client(app)).value(), tcp);
  auto got = run(state::get_runtime_context(app));
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), second) << "the second context replaced the first";

  // Moves the current connection away from the TCP client, whose context must not be returned for
  // another one.
  run(state::set_current_client(app, state::default_docker_client()));
  EXPECT_FALSE(run(state::get_runtime_context(app)).ok()) << "keyed by the current connection";

  run(state::remove_client(app, tcp));
  // Makes the TCP client current again, so the failed lookup comes from the removal and not from a
  // different current client.
  run(state::set_current_client(app, tcp));
  EXPECT_FALSE(run(state::get_runtime_context(app)).ok()) << "removal forgets the context";
  run(state::remove_client(app, state::Wsl2Client{"LOCALHOST", 1}));  // never connected: nothing happens
}

TEST_F(ClientRegistry, KubeClientLookupIsExact) {
  // Puts a client straight into the map, so no cluster is needed. The temporary lock guard lives
  // until the end of the statement and covers the assignment.
  run([](state::AppState s) -> asio::awaitable<void> {
    (co_await s.clusters->lock())->clients["k3d-dev"] = state::KubeClient{};
  }(app));
  EXPECT_TRUE(run(state::get_kube_client(app, "k3d-dev")).ok());
  // Differs only in letter case, which is enough to miss.
  auto missing = run(state::get_kube_client(app, "K3D-dev"));
  ASSERT_FALSE(missing.ok());
  // The serialized message is the bare cluster name; display() adds the readable prefix.
  EXPECT_EQ(serialized(missing.error()), R"({"type":"ClusterNotFound","message":"K3D-dev"})");
  EXPECT_EQ(missing.error().display(), "Cluster not found: K3D-dev");
}

TEST_F(ClientRegistry, AClientThatCannotBeReachedIsADockerApiErrorAndNothingIsCached) {
  // Two ways to fail: an absolute path with no socket behind it, and a path that is not absolute.
  // Both must give the same error type.
  DockerClient missing_socket = state::LocalClient{"LOCALHOST", "/nonexistent/tarnowick/docker.sock"};
  DockerClient bad_endpoint = state::LocalClient{"LOCALHOST", "relative/path.sock"};
  for (const auto& client : {missing_socket, bad_endpoint}) {
    auto r = run(state::connect_client(app, client));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().type(), "DockerApiError") << r.error().display();
    // The wording may depend on the system, so only its presence is checked.
    EXPECT_FALSE(r.error().message().empty());
  }
  // The coroutines have finished, so the lock is free and try_lock gives a guard to dereference.
  // It goes at the end of the statement, which lets the next line lock again.
  EXPECT_TRUE((*app.clients->try_lock())->engines.empty());
  EXPECT_TRUE((*app.clients->try_lock())->last_used.empty());
}

TEST(ForwardErrorOfTheRegistry, SerialisesAsTheTimeout) {
  auto e = state::connection_timeout_error();
  // The error type is a separate field here, while display() turns it into a text prefix.
  EXPECT_EQ(serialized(e), R"({"type":"ForwardError","message":"Connection timed out"})");
  EXPECT_EQ(e.display(), "Forward error: Connection timed out");
}

}  // namespace client_registry_cases
