// kubectl's own port-forward against the stand-in: SPDY/3.1 streams, over
// the WebSocket tunnel kubectl 1.32 tries first and over the plain upgrade
// it falls back to, with curl and socat as the clients.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "run.hpp"

using standin_test::Child;
using standin_test::env;
using standin_test::run;

namespace kubectl_port_forward_cases {

// One way of running the suite; forward() reads it through GetParam().
struct Transport {
  // Becomes the test name's suffix, where gtest accepts no spaces or dashes.
  const char* name;
  // Text rather than a bool, because it is pasted into a VAR=value argument for env.
  const char* websockets;  // KUBECTL_PORT_FORWARD_WEBSOCKETS
};

// Both transports share one namespace and its two pods, kept in static members. An empty ns_ means
// the peers aren't configured and the tests skip; a set ns_ with ready_ false means the setup
// failed and they fail.
class KubectlPortForward : public ::testing::TestWithParam<Transport> {
 protected:
  static void SetUpTestSuite() {
    if (env("TARNOWICK_TEST_KUBECONFIG").empty() || env("TARNOWICK_TEST_DOCKER_HOST").empty()) return;
    ns_ = "kubectl-pf-" + std::to_string(::getpid());
    std::string image = env("TARNOWICK_TEST_IMAGE");
    // The readiness probe connects to the pod's own port, so Ready means that the server inside
    // already accepts connections.
    auto pod = [&](const std::string& name, const std::string& command, int port) {
      return "apiVersion: v1\nkind: Pod\nmetadata: {name: " + name + "}\nspec:\n  terminationGracePeriodSeconds: 1\n"
             "  containers:\n  - name: c\n    image: " + image + "\n    command: " + command +
             "\n    readinessProbe: {tcpSocket: {port: " + std::to_string(port) + "}, periodSeconds: 1}\n";
    };
    // The Namespace document comes first because the pods after it are created inside it, through
    // the -n that kubectl() adds.
    std::string all = "apiVersion: v1\nkind: Namespace\nmetadata: {name: " + ns_ + "}\n---\n" +
                      pod("web", "[httpd, -f, -p, \"8080\", -h, /var/www]", 8080) + "---\n" +
                      pod("echo", "[nc, -ll, -p, \"7000\", -e, cat]", 7000);
    ready_ = kubectl({"apply", "-f", "-"}, all).code == 0 &&
             kubectl({"wait", "--for=condition=Ready", "pod/web", "pod/echo", "--timeout=120s"}).code == 0;
  }
  // Depends on ns_ and not on ready_, so a setup that failed halfway is removed too.
  static void TearDownTestSuite() {
    if (!ns_.empty()) run({"kubectl", "--kubeconfig", env("TARNOWICK_TEST_KUBECONFIG"), "delete", "namespace", ns_, "--wait=false"});
  }
  void SetUp() override {
    if (ns_.empty()) GTEST_SKIP() << "start the peers with docker and kube (scripts/peers/start) and source DIR/env";
    ASSERT_TRUE(ready_) << "the pods did not start";
  }
  static standin_test::Ran kubectl(std::vector<std::string> args, const std::string& input = "") {
    std::vector<std::string> full = {"kubectl", "--kubeconfig", env("TARNOWICK_TEST_KUBECONFIG"), "-n", ns_};
    full.insert(full.end(), args.begin(), args.end());
    return run(full, input);
  }
  // kubectl port-forward to `target` on a local port it picks; the port, read from what it prints.
  std::unique_ptr<Child> forward(const std::string& target, const std::string& remote, std::string& local) {
    auto child = std::make_unique<Child>(std::vector<std::string>{
        "env", std::string("KUBECTL_PORT_FORWARD_WEBSOCKETS=") + GetParam().websockets, "kubectl", "--kubeconfig",
        env("TARNOWICK_TEST_KUBECONFIG"), "-n", ns_, "port-forward", target, ":" + remote, "--address", "127.0.0.1"});
    const std::string prefix = "Forwarding from 127.0.0.1:";
    // On a timeout local stays untouched, so callers pass an empty string and check it, printing
    // the child's output if it is still empty.
    if (!child->wait_for(" -> " + remote, std::chrono::seconds(60))) return child;
    auto at = child->output().find(prefix) + prefix.size();
    local = child->output().substr(at, child->output().find(' ', at) - at);
    return child;
  }
  static inline std::string ns_;
  static inline bool ready_ = false;
};

TEST_P(KubectlPortForward, CarriesConnectionsBothWays) {
  std::string port;
  auto web = forward("pod/web", "8080", port);
  ASSERT_FALSE(port.empty()) << web->output();
  // Each curl run opens a new connection, so one forward has to carry several in turn.
  for (int i = 0; i < 3; ++i) {
    auto got = run({"curl", "-sS", "--max-time", "30", "http://127.0.0.1:" + port + "/"});
    EXPECT_EQ(got.code, 0) << got.out;
    EXPECT_EQ(got.out, "tarnowick-test\n");
  }
  // socat half-closes once its input ends: the whole answer still comes back.
  auto answer = run({"socat", "-t", "30", "-", "TCP:127.0.0.1:" + port}, "GET / HTTP/1.0\r\n\r\n");
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(answer.out.rfind("HTTP/1.", 0), 0u) << answer.out;
  EXPECT_NE(answer.out.find("\r\n\r\ntarnowick-test\n"), std::string::npos) << answer.out;

  // The echo sees the end of its input only through the half-close, then ends itself.
  std::string echo_port;
  auto echo = forward("pod/echo", "7000", echo_port);
  ASSERT_FALSE(echo_port.empty()) << echo->output();
  std::string big(60000, 'x');  // under a pipe's buffer: the input is written before the output is read
  auto echoed = run({"socat", "-t", "30", "-", "TCP:127.0.0.1:" + echo_port}, big);
  EXPECT_EQ(echoed.out.size(), big.size());
  EXPECT_EQ(echoed.out, big);
}

// kubectl listens locally before anything connects to the pod, so forward() still yields a port
// for 9999. The refusal appears only once curl connects.
TEST_P(KubectlPortForward, ReportsAPortNothingListensOn) {
  std::string port;
  auto closed = forward("pod/web", "9999", port);
  ASSERT_FALSE(port.empty()) << closed->output();
  auto got = run({"curl", "-sS", "--max-time", "30", "http://127.0.0.1:" + port + "/"});
  EXPECT_NE(got.code, 0);
  // kubectl's message may come after curl has ended, so it is awaited before the output is
  // searched for the full text.
  EXPECT_TRUE(closed->wait_for("connect: connection refused", std::chrono::seconds(30))) << closed->output();
  EXPECT_NE(closed->output().find("an error occurred forwarding " + port + " -> 9999: error forwarding port 9999 to pod "),
            std::string::npos)
      << closed->output();
}

// The lambda names the runs by transport, such as CarriesConnectionsBothWays/SpdyUpgrade, in place
// of an index.
INSTANTIATE_TEST_SUITE_P(Transports, KubectlPortForward,
                         ::testing::Values(Transport{"WebSocketTunnel", "true"}, Transport{"SpdyUpgrade", "false"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace kubectl_port_forward_cases
