// Pod terminals as the page drives them, against the stand-in API server whose
// kubelet runs pods on the private dockerd (peers "docker kube"): a shell over
// the exec WebSocket with a terminal, its sizes and input, its ends, and the
// refusals before any exec; what runs in the pod is checked with kubectl.
#include "kube_pod_io_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace kube_terminal_commands_cases {

using namespace kube_test;

class PodTerminals : public PodIo {
 protected:
  testing_support::RecordingPage::Answer open_shell(const std::string& pod, const std::string& container,
                                                    std::uint32_t on, const std::string& shell = "/bin/sh") {
    return call("k8s_open_terminal",
                args({{"podName", pod}, {"container", container}, {"shell", shell}, {"channel", channel(on)}}));
  }
  Json event(const std::string& kind, Json data) { return {{"event", {{"event", kind}, {"data", std::move(data)}}}}; }
  // How many shells run in the pod's container, as `ps` inside it shows them (kubectl exec).
  int shells_in(const std::string& kubeconfig, const std::string& pod) {
    auto ps = kubectl(kubeconfig, {"exec", "-n", ns_, pod, "-c", "app", "--", "ps", "-o", "args"});
    int n = 0;
    std::istringstream lines(ps);
    for (std::string line; std::getline(lines, line);)
      if (line == "/bin/sh") ++n;
    return n;
  }
};

TEST_F(PodTerminals, AShellWithTheWidgetsSizeTypedBytesAndItsOwnEnd) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  run_pod(kubeconfig, "web-0", {{"app", "sleep 3600"}});
  auto opened = open_shell("web-0", "app", 51);
  ASSERT_TRUE(opened.ok) << opened.value.dump();
  const std::string id = opened.value.get<std::string>();
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;

  type(id, "echo $((6*7))\n");
  EXPECT_NE(terminal_output(51, "\r\n42\r\n").find("42"), std::string::npos);

  // Every size reaches the shell's terminal, 0 included as given.
  for (auto [cols, rows] : {std::pair{101, 33}, std::pair{80, 24}}) {
    ASSERT_TRUE(call("k8s_handle_terminal_event", event("resize", {{"sessionId", id}, {"cols", cols}, {"rows", rows}})).ok);
    type(id, "stty size\n");
    terminal_output(51, std::to_string(rows) + " " + std::to_string(cols) + "\r\n");
  }

  // "ü" as its UTF-8 bytes, one event; the shell reads exactly those two bytes.
  type(id, "printf '%s' \xc3\xbc | od -An -tu1\n");
  terminal_output(51, "195 188");

  // 20,000 bytes of output: messages of at most 8,192 bytes, never empty, together the output.
  type(id, "head -c 20000 /dev/zero | tr '\\0' x; echo E$((1))ND\n");
  terminal_output(51, "E1ND\r\n");
  std::size_t largest = 0;
  for (const auto& m : page->messages_when(51, [](const std::vector<Json>&) { return true; })) {
    EXPECT_FALSE(m["data"].empty());
    largest = std::max(largest, m["data"].size());
  }
  EXPECT_LE(largest, 8192u);
  EXPECT_NE(terminal_output(51, "E1ND\r\n").find(std::string(20000, 'x')), std::string::npos);

  // The user ends the shell: the channel gets nothing more, later input finds no session.
  EXPECT_EQ(shells_in(kubeconfig, "web-0"), 1);
  type(id, "exit\n");
  // The pump reads the end, cleans up and lets its channel go; afterwards every event answers null and
  // changes nothing.
  EXPECT_TRUE(page->wait_end(51));
  EXPECT_EQ(shells_in(kubeconfig, "web-0"), 0);
  EXPECT_TRUE(run(app->pod_terminals->lock())->sessions.empty());
  const auto sent = page->messages_when(51, [](const std::vector<Json>&) { return true; }).size();
  for (const auto& e : {event("input", {{"sessionId", id}, {"data", {108, 115, 10}}}),
                        event("resize", {{"sessionId", id}, {"cols", 10}, {"rows", 10}}), event("close", {{"sessionId", id}}),
                        event("close", {{"sessionId", id}})}) {
    auto a = call("k8s_handle_terminal_event", e);
    EXPECT_TRUE(a.ok) << e.dump();
    EXPECT_TRUE(a.value.is_null()) << e.dump();
  }
  EXPECT_EQ(page->messages_when(51, [](const std::vector<Json>&) { return true; }).size(), sent);
}

TEST_F(PodTerminals, AnotherSessionReplacesOneOnlyWhenClosedAndTheCloseEndsTheExec) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  run_pod(kubeconfig, "web-0", {{"app", "sleep 3600"}, {"sidecar", "sleep 3600"}});
  auto first = open_shell("web-0", "app", 52);
  auto second = open_shell("web-0", "app", 53);
  ASSERT_TRUE(first.ok && second.ok) << first.value.dump() << second.value.dump();
  EXPECT_NE(first.value, second.value) << "two opens are two sessions";
  const std::string a = first.value, b = second.value;
  type(a, "echo one-$((1+1))\n");
  type(b, "echo two-$((2+2))\n");
  terminal_output(52, "one-2\r\n");
  terminal_output(53, "two-4\r\n");
  EXPECT_EQ(shells_in(kubeconfig, "web-0"), 2);

  // The page closes the first: its connection is dropped (the pump ends and lets its channel go), the
  // second goes on. (The engine may leave the shell's process running, as dockerd does for a terminal
  // whose client left; the exec session itself is over.)
  ASSERT_TRUE(call("k8s_handle_terminal_event", event("close", {{"sessionId", a}})).value.is_null());
  EXPECT_TRUE(page->wait_end(52)) << "the closed session's pump went on";
  type(b, "echo still-$((3+3))\n");
  terminal_output(53, "still-6\r\n");
  {
    auto maps = run(app->pod_terminals->lock());
    EXPECT_EQ(maps->sessions.count(a), 0u);
    EXPECT_EQ(maps->records.count(a), 0u);
    EXPECT_EQ(maps->pod_names.count(a), 0u);
    EXPECT_EQ(maps->cluster_ids.count(a), 0u);
    EXPECT_EQ(maps->pod_names.at(b), "web-0");
    EXPECT_EQ(maps->cluster_ids.at(b), cluster_);
  }

  // The other container is a shell of its own there.
  auto side = open_shell("web-0", "sidecar", 54);
  ASSERT_TRUE(side.ok) << side.value.dump();
  type(side.value, "echo $HOSTNAME-side\n");
  terminal_output(54, "web-0-side\r\n");
  call("k8s_handle_terminal_event", event("close", {{"sessionId", b}}));
  call("k8s_handle_terminal_event", event("close", {{"sessionId", side.value}}));
}

TEST_F(PodTerminals, RefusedBeforeAnyExecWithTheTextsThatSayWhy) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  // Running while one of its containers runs; the other has ended (and so the pod is never Ready).
  run_pod(kubeconfig, "web-0", {{"app", "sleep 3600"}, {"quick", "exit 0"}}, false);
  kubectl(kubeconfig, {"wait", "-n", ns_, "--for=jsonpath={.status.containerStatuses[1].state.terminated.reason}=Completed",
                       "pod/web-0", "--timeout=120s"});
  kubectl(kubeconfig, {"wait", "-n", ns_, "--for=jsonpath={.status.phase}=Running", "pod/web-0", "--timeout=120s"});
  // An image nothing holds: Pending, its container waiting on the pull.
  run(kube::create(*client_, kPods, kube::Scope::in(ns_),
                   Json{{"metadata", {{"name", "pending"}}},
                        {"spec", {{"containers", {{{"name", "app"}, {"image", "no-such-image:1"}}}}}}}));
  const std::string exec_path = "/api/v1/namespaces/" + ns_ + "/pods/web-0/exec";
  control_call(control, "DELETE", "/requests");

  struct Case {
    std::string pod, container;
    Json fault;  // for the exec upgrade; null: none
    std::string type, message;
  } cases[] = {
      {"pending", "app", nullptr, "Other",
       "Terminal is only available for running pods. Pod " + ns_ + "/pending is Pending."},
      {"web-0", "App", nullptr, "Other", "Container 'App' was not found in pod " + ns_ + "/web-0."},
      {"web-0", "", nullptr, "Other", "Container '' was not found in pod " + ns_ + "/web-0."},
      {"web-0", "quick", nullptr, "Other",
       "Terminal is only available for running containers. Container 'quick' in pod " + ns_ + "/web-0 is Terminated."},
      {"web-0", "app", {{"path", exec_path}, {"status", 404}, {"count", 1}}, "Other",
       "Kubernetes exec over WebSocket is unavailable for " + ns_ +
           "/web-0 (app). This app currently relies on the WebSocket exec endpoint. Older clusters need Kubernetes 1.29+ "
           "with the TranslateStreamCloseWebsocketRequests feature gate enabled, and some API proxies do not forward exec "
           "WebSocket upgrades correctly."},
      {"web-0", "app", {{"path", exec_path}, {"status", 403}, {"count", 1}}, "KubeClientError",
       "failed to switch protocol: 403 Forbidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pod + "/" + c.container);
    if (!c.fault.is_null()) control_call(control, "POST", "/faults", c.fault.dump());
    auto a = open_shell(c.pod, c.container, 55);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value["type"], c.type);
    EXPECT_EQ(a.value["message"], c.message);
  }
  auto missing = open_shell("nope", "app", 55);
  EXPECT_EQ(missing.value["type"], "KubeClientError");
  EXPECT_EQ(missing.value["message"].get<std::string>().rfind("ApiError: pods \"nope\" not found: NotFound (", 0), 0u);
  auto unknown = call("k8s_open_terminal", {{"clusterId", "kube-0"}, {"namespace", ns_}, {"podName", "web-0"},
                                            {"container", "app"}, {"shell", "/bin/sh"}, {"channel", channel(55)}});
  EXPECT_EQ(unknown.value, Json({{"type", "ClusterNotFound"}, {"message", "kube-0"}}));

  // Nothing registered, nothing sent, and only the two refused upgrades reached the exec endpoint.
  EXPECT_TRUE(run(app->pod_terminals->lock())->sessions.empty());
  EXPECT_TRUE(page->messages_when(55, [](const std::vector<Json>&) { return true; }, std::chrono::seconds(0)).empty());
  int execs = 0;
  for (auto& r : control_call(control, "GET", "/requests"))
    if (r["target"].get<std::string>().rfind(exec_path, 0) == 0) ++execs;
  EXPECT_EQ(execs, 2);
}

TEST_F(PodTerminals, AShellThatIsNoProgramEndsItsSession) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  run_pod(kubeconfig, "web-0", {{"app", "sleep 3600"}});
  // One command word, never split: "/bin/sh -l" names no program.
  for (const char* shell : {"/bin/sh -l", "/no/such/shell"}) {
    SCOPED_TRACE(shell);
    const std::uint32_t on = shell[1] == 'b' ? 56 : 58;
    auto a = open_shell("web-0", "app", on, shell);
    ASSERT_TRUE(a.ok) << a.value.dump();
    EXPECT_TRUE(page->wait_end(on)) << "the session of a shell that never ran stayed";
    EXPECT_EQ(run(app->pod_terminals->lock())->sessions.count(a.value.get<std::string>()), 0u);
  }
}

TEST_F(PodTerminals, EventsThatDoNotReadAreRefusedAndWriteNothing) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  run_pod(kubeconfig, "web-0", {{"app", "sleep 3600"}});
  auto opened = open_shell("web-0", "app", 57);
  ASSERT_TRUE(opened.ok) << opened.value.dump();
  const std::string id = opened.value;
  const std::string prefix = "invalid args `event` for command `k8s_handle_terminal_event`: ";
  struct Case {
    Json event;
    std::string error;
  } cases[] = {
      {event("input", {{"sessionId", id}, {"data", "touch /tmp/typed\n"}}),
       "invalid type: string \"touch /tmp/typed\\n\", expected a sequence"},
      {event("resize", {{"sessionId", id}, {"cols", 70000}, {"rows", 24}}), "invalid value: integer `70000`, expected u16"},
      {event("resize", {{"sessionId", id}, {"rows", 24}}), "missing field `cols`"},
      {event("input", {{"data", {116, 10}}}), "missing field `sessionId`"},
  };
  for (const auto& c : cases) {
    auto a = call("k8s_handle_terminal_event", c.event);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, prefix + c.error);
  }
  // The shell got none of it: nothing was typed (the terminal would have echoed it).
  type(id, "echo do$((0))ne\n");
  auto out = terminal_output(57, "do0ne\r\n");
  EXPECT_EQ(out.find("touch"), std::string::npos) << out;
  call("k8s_handle_terminal_event", event("close", {{"sessionId", id}}));
}

// A server that goes away mid-session: the pump ends, cleans up and lets its channel go; a
// followed log ends the same way. The pod is taken back and removed once the server is back.
TEST_F(PodTerminals, AServerThatDiesEndsTheSessionAndTheStream) {
  KUBE_PEER_OR_SKIP();
  auto docker = engine_test::env("TARNOWICK_TEST_DOCKER_SOCK");
  if (!docker) GTEST_SKIP() << "needs the docker peer";
  const auto dir = ::testing::TempDir() + "terminal-standin-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  PrivateStandin server(dir, {"--docker", *docker});
  ASSERT_TRUE(server.start());
  client_ = client_for(server.kubeconfig(), "twk-stand");
  ns_ = "dies";
  run(kube::create(*client_, kNamespaces, kube::Scope::cluster(), Json{{"metadata", {{"name", ns_}}}}));
  cluster_ = connect(server.kubeconfig());
  run_pod(server.kubeconfig(), "web-0", {{"app", "while true; do echo tick; sleep 0.2; done"}});
  auto opened = open_shell("web-0", "app", 59);
  ASSERT_TRUE(opened.ok) << opened.value.dump();
  type(opened.value, "echo up-$((1+1))\n");
  terminal_output(59, "up-2\r\n");
  ASSERT_TRUE(call("k8s_stream_pod_logs", args({{"podName", "web-0"}, {"option", Json::object()}, {"channel", channel(60)}})).ok);
  page->messages_when(60, [](const std::vector<Json>& all) { return !all.empty(); });

  server.stop();
  EXPECT_TRUE(page->wait_end(59)) << "the session outlived its server";
  EXPECT_TRUE(page->wait_end(60)) << "the log stream outlived its server";
  EXPECT_TRUE(run(app->pod_terminals->lock())->sessions.empty());

  ASSERT_TRUE(server.start());
  run(kube::remove(*client_, kPods, kube::Scope::in(ns_), "web-0"));
  kubectl(server.kubeconfig(), {"wait", "-n", ns_, "--for=delete", "pod/web-0", "--timeout=120s"});
  client_.reset();  // the namespace goes with the server's folder
  server.stop();
  std::filesystem::remove_all(dir);
}

}  // namespace kube_terminal_commands_cases
