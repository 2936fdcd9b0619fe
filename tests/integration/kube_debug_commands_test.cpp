// The debug page's commands against the stand-in API server: the ports a pod's
// containers declare (read back with kubectl), and debug sessions forwarding the
// debugger port of a pod the stand-in's kubelet runs in the private dockerd
// (busybox httpd listening on 9229 stands in for the debugger), ended when
// kubectl deletes the pod.
#include "kube_fixture.hpp"

#include "commands/k8s/debug.hpp"
#include "commands/k8s/port_forward.hpp"
#include "kube/resource.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <thread>

namespace kube_debug_commands_cases {

using namespace kube_test;
using namespace std::chrono_literals;

// Fixture that puts the debug and port-forward commands in one table, so a test can start a
// session with one and look for its forward with the other. Sessions run on after the call that
// starts them, so TearDown stops those still listed before the base class cleans up.
class DebugCommands : public KubeCommands {
 protected:
  void SetUp() override {
    KubeCommands::SetUp();
    commands::k8s::register_debug_commands(table);
    commands::k8s::register_port_forward_commands(table);
  }
  void TearDown() override {
    // Ended sessions stay listed until they are stopped, so this loop dismisses them as well as
    // ending the active ones.
    for (const auto& s : call("k8s_debug_list_sessions", Json::object()).value)
      call("k8s_debug_stop", {{"sessionId", s["sessionId"]}});
    KubeCommands::TearDown();
  }
  Json sessions() { return call("k8s_debug_list_sessions", Json::object()).value; }
  Json session(const std::string& id) {
    // Gives null when no session has the id. Calling value() on null throws, so the waits for
    // "ended" below also rely on the record staying listed.
    for (const auto& s : sessions())
      if (s["sessionId"] == id) return s;
    return nullptr;
  }
  std::vector<std::string> forward_ids() {
    std::vector<std::string> out;
    for (const auto& f : call("k8s_list_port_forwards", Json::object()).value) out.push_back(f["id"]);
    return out;
  }
  // The port is a Json so that tests can pass a fraction, a text or null as well as a number.
  Json start_args(const std::string& cluster, std::string pod, Json port = 9229) {
    return {{"clusterId", cluster}, {"namespace", ns_},          {"podName", pod},   {"container", "app"},
            {"presetName", "Node.js"}, {"debugPort", port}, {"remoteRoot", "/app"}};
  }
};

// Waits for a real process's state, with a generous limit.
bool eventually(const std::function<bool()>& holds, std::chrono::seconds limit = 120s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock is read, so it runs at least once and a true one
  // returns without sleeping. The limit is checked between tries only: a slow condition, such as a
  // curl that takes its full 60 seconds, can overrun it.
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// What curl fetched from a loopback port: its exit code and the body.
std::pair<int, std::string> curl(std::uint16_t port) {
  // Without a fail option curl exits with 0 for any HTTP answer, so a non-zero code means that no
  // complete answer came, for example because nothing listens on the port.
  platform::ProcessSpec spec{.program = "curl", .args = {"-sS", "--max-time", "60", "http://127.0.0.1:" + std::to_string(port) + "/"}};
  auto r = run(platform::run_process(spec));
  return {r.exit_code, r.out};
}

// Tries to bind the loopback port and counts only "address in use" as taken. The probe never
// listens and is closed on return, which leaves the port free for the session that follows.
bool port_taken(std::uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor probe(io);
  boost::system::error_code ec;
  probe.open(boost::asio::ip::tcp::v4(), ec);
  if (!ec) probe.bind({boost::asio::ip::address_v4::loopback(), port}, ec);
  return ec == boost::asio::error::address_in_use;
}

// The exact launchConfig text expected for web-0, with two-space indents and the keys in
// alphabetical order. The port is the local end of the forward, since the editor attaches on this
// machine.
std::string attach_config(const std::string& ns, unsigned port) {
  return "{\n  \"configurations\": [\n    {\n      \"localRoot\": \"${workspaceFolder}\",\n"
         "      \"name\": \"K8s Debug: web-0 (" + ns + ")\",\n      \"port\": " + std::to_string(port) +
         ",\n      \"remoteRoot\": \"/app\",\n      \"request\": \"attach\",\n      \"type\": \"node\"\n"
         "    }\n  ],\n  \"version\": \"0.2.0\"\n}";
}

TEST_F(DebugCommands, DeclaredPortsByContainerThenPortWithoutInitContainers) {
  KUBE_PEER_OR_SKIP();
  make_namespace(client_for(kubeconfig, "twk-stand"));
  const auto cluster = connect(kubeconfig);
  // Each part of this pod would expose a different mistake: aaa-init would sort first if init
  // containers were listed, sidecar stands before app and 8080 before 53 to show the sorting, and
  // quiet declares no ports and so gives no row.
  Json pod = {{"metadata", {{"name", "web-0"}}},
              {"spec",
               {{"initContainers", {{{"name", "aaa-init"}, {"image", "busybox"}, {"ports", {{{"containerPort", 1}}}}}}},
                {"containers",
                 {{{"name", "sidecar"}, {"image", "busybox"}, {"ports", {{{"containerPort", 9090}, {"name", "metrics"}}}}},
                  {{"name", "app"},
                   {"image", "busybox"},
                   {"ports",
                    {{{"containerPort", 8080}, {"protocol", "UDP"}},
                     {{"containerPort", 53}, {"protocol", "UDP"}, {"name", "dns-u"}},
                     {{"containerPort", 53}, {"protocol", "TCP"}, {"name", "dns-t"}}}}},
                  {{"name", "quiet"}, {"image", "busybox"}}}}}}};
  run(kube::create(*client_, kPods, kube::Scope::in(ns_), pod));
  // What the server keeps is what is declared (kubectl reads the same object).
  EXPECT_EQ(kubectl(kubeconfig, {"get", "-n", ns_, "pod", "web-0", "-o",
                                 "jsonpath={range .spec.containers[*]}{.name}:{.ports[*].containerPort};{end}"}),
            "sidecar:9090;app:8080 53 53;quiet:;");

  auto listed = call("k8s_list_container_ports", {{"clusterId", cluster}, {"namespace", ns_}, {"podName", "web-0"}});
  ASSERT_TRUE(listed.ok) << listed.value.dump();
  // The two ports numbered 53 keep their declared order, UDP before TCP, so protocol and name take
  // no part in the sorting. A port declared without a protocol reads TCP, and one without a name
  // gives null.
  EXPECT_EQ(listed.value, util::parse_json(R"([
    {"containerName":"app","port":53,"protocol":"UDP","name":"dns-u"},
    {"containerName":"app","port":53,"protocol":"TCP","name":"dns-t"},
    {"containerName":"app","port":8080,"protocol":"UDP","name":null},
    {"containerName":"sidecar","port":9090,"protocol":"TCP","name":"metrics"}])"));

  auto missing = call("k8s_list_container_ports", {{"clusterId", cluster}, {"namespace", ns_}, {"podName", "none"}});
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.value["type"], "KubeClientError") << missing.value.dump();
  EXPECT_NE(missing.value["message"].get<std::string>().find("not found"), std::string::npos) << missing.value.dump();
  // An unknown cluster has its own error type, apart from the KubeClientError a missing pod gives.
  auto unknown = call("k8s_list_container_ports", {{"clusterId", "nope"}, {"namespace", ns_}, {"podName", "web-0"}});
  EXPECT_EQ(unknown.value, (Json{{"type", "ClusterNotFound"}, {"message", "nope"}}));
  EXPECT_FALSE(call("k8s_list_container_ports", {{"clusterId", cluster}, {"namespace", ns_}}).ok);
}

TEST_F(DebugCommands, SessionsForwardTheDebuggerAndEndWhenThePodGoes) {
  KUBE_PEER_OR_SKIP();
  auto image = ::engine_test::env("TARNOWICK_TEST_IMAGE");
  if (!image) GTEST_SKIP() << "TARNOWICK_TEST_IMAGE is not set (the docker peer runs the stand-in's pods)";
  make_namespace(client_for(kubeconfig, "twk-stand"));
  const auto cluster = connect(kubeconfig);
  // httpd stays in the foreground with -f, which keeps the container running. The probe opens the
  // same port, so the pod becomes Ready only once httpd accepts connections.
  Json container = {{"name", "app"},
                    {"image", *image},
                    {"command", Json::array({"httpd", "-f", "-p", "9229", "-h", "/var/www"})},
                    {"ports", Json::array({{{"containerPort", 9229}, {"name", "inspector"}}})},
                    {"readinessProbe", {{"tcpSocket", {{"port", 9229}}}, {"periodSeconds", 1}}}};
  Json pod = {{"metadata", {{"name", "web-0"}}},
              {"spec", {{"containers", Json::array({container})}, {"terminationGracePeriodSeconds", 1}}}};
  run(kube::create(*client_, kPods, kube::Scope::in(ns_), pod));
  // Starting a session does not read the pod, so without this wait the first curl could arrive
  // before httpd listens.
  kubectl(kubeconfig, {"wait", "-n", ns_, "--for=condition=Ready", "pod/web-0", "--timeout=180s"});

  // The first session takes the debugger's own port unless something on this machine holds it.
  const bool taken_before = port_taken(9229);
  auto first = call("k8s_debug_start", start_args(cluster, "web-0"));
  ASSERT_TRUE(first.ok) << first.value.dump();
  const unsigned port1 = first.value["localPort"];
  // Checked only if the port was free just before the start; otherwise the session has to settle
  // for another one.
  if (!taken_before) {
    EXPECT_EQ(port1, 9229u);
  }
  // The same pod and debugger port again: the first session still holds its local port, so this
  // one must get a different one.
  auto second = call("k8s_debug_start", start_args(cluster, "web-0"));
  ASSERT_TRUE(second.ok) << second.value.dump();
  const unsigned port2 = second.value["localPort"];
  EXPECT_NE(port2, port1);
  EXPECT_NE(port2, 9229u);

  // A random UUID has 4 as the first digit of its third group and 8, 9, a or b as that of its
  // fourth.
  const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& [answer, port] : {std::pair{first.value, port1}, std::pair{second.value, port2}}) {
    const std::string id = answer["sessionId"];
    EXPECT_TRUE(std::regex_match(id, uuid_v4)) << id;
    // The forward's id ends in the local port, not the remote one, which keeps two sessions on the
    // same pod apart.
    const std::string forward = cluster + ":" + ns_ + ":web-0:" + std::to_string(port);
    // Both sessions keep 9229 as debugPort and remotePort, even where localPort differs. Only the
    // local port goes into the attach configuration.
    EXPECT_EQ(answer.dump(), Json({{"sessionId", id},
                                   {"podName", "web-0"},
                                   {"container", "app"},
                                   {"namespace", ns_},
                                   {"clusterId", cluster},
                                   {"preset",
                                    {{"name", "Node.js"},
                                     {"debugPort", 9229},
                                     {"protocol", "Inspector"},
                                     {"vscodeType", "node"},
                                     {"remoteRoot", "/app"}}},
                                   {"localPort", port},
                                   {"remotePort", 9229},
                                   {"forwardId", forward},
                                   {"status", "active"},
                                   {"launchConfig", attach_config(ns_, port)}})
                                 .dump());
    // Each session's port reaches the program in the pod, and its forward is one of the port forwards.
    EXPECT_EQ(curl(static_cast<std::uint16_t>(port)), (std::pair<int, std::string>{0, "tarnowick-test\n"}));
    auto forwards = forward_ids();
    EXPECT_NE(std::find(forwards.begin(), forwards.end(), forward), forwards.end());
  }
  // kubectl finds the same program answering inside the pod.
  EXPECT_EQ(kubectl(kubeconfig, {"exec", "-n", ns_, "web-0", "--", "wget", "-qO-", "http://127.0.0.1:9229/"}), "tarnowick-test\n");

  auto listed = sessions();
  ASSERT_EQ(listed.size(), 2u);
  // Sessions are listed by id and not by start time. As the ids are random, neither session can be
  // expected first.
  EXPECT_LT(listed[0]["sessionId"].get<std::string>(), listed[1]["sessionId"].get<std::string>());

  // Stopping removes the session and its forward at once; an unknown id changes nothing.
  ASSERT_TRUE(call("k8s_debug_stop", {{"sessionId", second.value["sessionId"]}}).ok);
  EXPECT_TRUE(session(second.value["sessionId"]).is_null());
  // The record is gone as soon as the stop returns, but the listening port may close a little
  // later, so this check is allowed to wait.
  EXPECT_TRUE(eventually([&] { return curl(static_cast<std::uint16_t>(port2)).first != 0; }, 60s));
  auto unknown = call("k8s_debug_stop", {{"sessionId", "no-such-session"}});
  EXPECT_TRUE(unknown.ok && unknown.value.is_null()) << unknown.value.dump();
  EXPECT_EQ(sessions().size(), 1u);

  // kubectl deletes the pod: the monitor ends the session within its period and
  // stops its forward; the record stays listed, with its attach configuration.
  kubectl(kubeconfig, {"delete", "-n", ns_, "pod", "web-0", "--grace-period=0", "--force"});
  // Taken once kubectl has returned, so the 30 seconds below measure the monitor and not the
  // delete command.
  const auto deleted_at = std::chrono::steady_clock::now();
  // The wait allows 60 seconds although 30 is the bound, so a session that ends too late fails on
  // the time and one that never ends fails here.
  ASSERT_TRUE(eventually([&] { return session(first.value["sessionId"]).value("status", "") == "ended"; }, 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - deleted_at, 30s);
  auto ended = session(first.value["sessionId"]);
  EXPECT_EQ(ended["launchConfig"], first.value["launchConfig"]);
  // The status may change before the forward is gone, so the list of forwards and the port itself
  // are each waited for.
  EXPECT_TRUE(eventually([&] { return forward_ids().empty(); }, 60s));
  EXPECT_TRUE(eventually([&] { return curl(static_cast<std::uint16_t>(port1)).first != 0; }, 60s));
  // Dismissing an ended session succeeds though its forward is gone.
  auto dismissed = call("k8s_debug_stop", {{"sessionId", first.value["sessionId"]}});
  EXPECT_TRUE(dismissed.ok) << dismissed.value.dump();
  EXPECT_TRUE(sessions().empty());
}

TEST_F(DebugCommands, StartRefusesBadPortsAndUnknownClustersAndEndsASessionWithoutAPod) {
  KUBE_PEER_OR_SKIP();
  make_namespace(client_for(kubeconfig, "twk-stand"));
  const auto cluster = connect(kubeconfig);
  // The argument reader refuses these before anything is bound.
  for (const Json& port : {Json(70000), Json(9229.5), Json(-1), Json("9229"), Json(nullptr)}) {
    // 70000 is above 65535, the highest port, and -1 is below 0; 9229.5 is no whole number, and
    // the last two are not numbers at all.
    auto refused = call("k8s_debug_start", start_args(cluster, "web-0", port));
    EXPECT_FALSE(refused.ok) << port.dump();
    // The error is searched in its dumped form, which works whether it is a plain text or an
    // object.
    EXPECT_NE(refused.value.dump().find("invalid args `debugPort` for command `k8s_debug_start`"), std::string::npos)
        << port.dump() << " " << refused.value.dump();
  }
  auto args = start_args(cluster, "web-0");
  args.erase("container");
  EXPECT_FALSE(call("k8s_debug_start", args).ok);
  // After all the refused starts nothing may be left over, neither a forward nor a session.
  EXPECT_TRUE(forward_ids().empty());
  EXPECT_TRUE(sessions().empty());

  auto unknown = call("k8s_debug_start", start_args("nope", "web-0"));
  EXPECT_EQ(unknown.value, (Json{{"type", "ClusterNotFound"}, {"message", "nope"}}));
  EXPECT_TRUE(sessions().empty());

  // The pod is not read at start: a session for a pod that does not exist starts, and its first check ends it.
  auto ghost = call("k8s_debug_start", start_args(cluster, "ghost", 0));
  ASSERT_TRUE(ghost.ok) << ghost.value.dump();
  EXPECT_EQ(ghost.value["status"], "active");
  // Port 0 passes the argument reader, but the answer must name the port really bound and not echo
  // the 0.
  EXPECT_NE(ghost.value["localPort"], 0);
  // The session is listed as active first, so the wait is for the monitor's check to find that the
  // pod is missing.
  ASSERT_TRUE(eventually([&] { return session(ghost.value["sessionId"]).value("status", "") == "ended"; }, 60s));
  EXPECT_TRUE(eventually([&] { return forward_ids().empty(); }, 60s));
}

}  // namespace kube_debug_commands_cases
