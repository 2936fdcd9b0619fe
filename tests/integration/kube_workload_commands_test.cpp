// The workload controllers' commands as the page calls them, against the
// stand-in API server whose controllers and kubelet run the workloads as
// containers of the private dockerd (peers "docker kube"). What they read is
// checked against kubectl and python3-kubernetes, what they write against the
// objects kubectl's own writes leave, and what they send against the server's
// request log.
#include "kube_fixture.hpp"

#include "kube/resource.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>

namespace kube_workload_commands_cases {

using namespace kube_test;
using kube::Scope;

// The image is looked up in the environment on each call, so one test run can be pointed at
// another image without a rebuild. With TARNOWICK_TEST_IMAGE unset the local tag is used.
std::string image() { return engine_test::env("TARNOWICK_TEST_IMAGE").value_or("tarnowick-test:latest"); }

// A container of the test image that runs `script` with sh; a short grace period, since `sleep` as
// a container's first process ignores the polite stop.
Json container(const std::string& name, const std::string& script) {
  // `command` takes the place of the image's entrypoint, so sh is the container's first process
  // and the script's exit status becomes the container's own. The failing job below relies on that
  // with `exit 3`.
  return {{"name", name}, {"image", image()}, {"command", {"sh", "-c", script}}};
}
// With `restart` left null the field is absent and the server's default, Always, applies, which is
// what Deployments, StatefulSets and DaemonSets need. A Job's template may not use Always, so the
// job tests pass "Never".
Json pod_spec(Json containers, const char* restart = nullptr) {
  Json spec = {{"terminationGracePeriodSeconds", 1}, {"containers", std::move(containers)}};
  if (restart) spec["restartPolicy"] = restart;
  return spec;
}

// Fixture shared by the tests below. A test first copies the peer's control address into control_
// and calls open(). After that args() builds a command's arguments, while apply(), get() and
// wait() work on the same namespace through kubectl, so the command's view can be held against an
// independent one. sent() and last_write() read the server's request log and share the position
// seen_.
class WorkloadCommands : public KubeCommands {
 protected:
  // Has to run before args(), which puts cluster_ into the arguments it builds, and before
  // apply(), get() and wait(), which pass kubeconfig_ to kubectl.
  void open(const std::string& kubeconfig) {
    kubeconfig_ = kubeconfig;
    make_namespace(client_for(kubeconfig, "twk-stand"));
    cluster_ = connect(kubeconfig);
  }
  // An empty name leaves the key out altogether, which the commands answer as a missing key. A
  // test that wants an empty name sent has to set the key itself.
  Json args(std::string name = {}) const {
    Json a{{"clusterId", cluster_}, {"namespace", ns_}};
    if (!name.empty()) a["name"] = name;
    return a;
  }
  // kubectl apply of one object into the test's namespace.
  void apply(Json object) {
    // The object was taken by value, so setting the namespace here changes neither the caller's
    // copy nor needs the caller to know ns_. A namespace already in the object is overwritten.
    object["metadata"]["namespace"] = ns_;
    // The process id keeps test processes running side by side apart, and the counter keeps one
    // test's successive objects apart.
    const std::string file = ::testing::TempDir() + "apply-" + std::to_string(::getpid()) + "-" + std::to_string(++files_) + ".json";
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before kubectl opens it. A named stream would still hold unwritten data at
    // the next line.
    std::ofstream(file) << object.dump();
    kubectl(kubeconfig_, {"apply", "-f", file});
    std::remove(file.c_str());
  }
  // `what` is either "kind/name", which gives the object itself, or a plural such as "pods", which
  // gives a list whose objects are under "items".
  Json get(const std::string& what) { return util::parse_json(kubectl(kubeconfig_, {"get", what, "-n", ns_, "-o", "json"})); }
  // `limit` is the whole flag, not a number: a caller with another limit passes text such as
  // "--timeout=30s". `condition` is what follows "--for=", either "condition=..." or
  // "jsonpath=...".
  void wait(const std::string& what, const std::string& condition, const char* limit = "--timeout=150s") {
    kubectl(kubeconfig_, {"wait", "-n", ns_, "--for=" + condition, what, limit});
  }
  // The targets of this namespace's requests since the last call, as "METHOD path?query" (decoded).
  std::vector<std::string> sent() {
    // requests_of gives the namespace's whole log each time, so the new part is cut out by index.
    // With seen_ at 5 and 8 entries logged, entries 5, 6 and 7 are returned and seen_ becomes 8.
    // kubectl's requests are logged as well, which is why tests call this once and drop the result
    // just before the command they measure.
    std::vector<std::string> out;
    auto all = requests_of(control_, ns_);
    for (std::size_t i = seen_; i < all.size(); ++i)
      out.push_back(all[i]["method"].get<std::string>() + " " + percent_decoded(all[i]["target"].get<std::string>()));
    seen_ = all.size();
    return out;
  }
  // Searches the whole log from its end, not just the part after seen_, and takes the newest
  // request that is not a GET. It must be called before kubectl writes anything else to the
  // namespace, or kubectl's write is the one found. It also moves seen_ to the end, so a following
  // sent() starts after this point. Without a write the result is JSON null.
  Json last_write() {
    auto all = requests_of(control_, ns_);
    seen_ = all.size();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)["method"] != "GET") return *it;
    return Json();
  }
  // For commands that answer nothing: their success is JSON null, so callers compare the text with
  // "null". A failure is recorded without ending the test, and the error's own text is returned
  // and shows up in that comparison.
  std::string ok(const std::string& command, Json a) {
    auto answer = call(command, a);
    EXPECT_TRUE(answer.ok) << command << " " << answer.value.dump();
    return answer.value.dump();
  }
  // As ok(), but with the answer as JSON for reading its fields. The check does not stop the test,
  // so after a failure the caller goes on with the error object in place of the result.
  Json value(const std::string& command, Json a) {
    auto answer = call(command, a);
    EXPECT_TRUE(answer.ok) << command << " " << answer.value.dump();
    return answer.value;
  }
  std::string cluster_, kubeconfig_, control_;
  // How many entries of this namespace's log sent() and last_write() have already passed over.
  std::size_t seen_ = 0;
  int files_ = 0;
};

// The selector and the template's labels are both built from `name`, since the server refuses a
// Deployment whose selector does not match its own template. It also keeps the pods of two
// deployments in one namespace apart.
Json deployment(const std::string& name, int replicas, Json template_annotations = Json::object()) {
  // The second port gives nothing but its number, so the reads also meet a port without a name,
  // which must come back as null rather than be dropped.
  Json ports = {{{"containerPort", 80}, {"protocol", "TCP"}, {"name", "http"}}, {{"containerPort", 443}}};
  Json c = container("web", "sleep 3600");
  c["ports"] = ports;
  return {{"apiVersion", "apps/v1"},
          {"kind", "Deployment"},
          {"metadata", {{"name", name}}},
          {"spec", {{"replicas", replicas},
                    {"selector", {{"matchLabels", {{"app", name}}}}},
                    {"template", {{"metadata", {{"labels", {{"app", name}}}, {"annotations", template_annotations}}},
                                  {"spec", pod_spec(Json::array({c}))}}}}}};
}

// Checks that bad arguments are answered before anything goes to the API server. A mistyped or
// missing argument gives plain text from the argument reader, an unknown cluster or an empty name
// gives an error object, and the request log is read at the end for all the calls together.
TEST_F(WorkloadCommands, TheFramesTextsAndNothingSent) {
  KUBE_PEER_OR_SKIP();
  control_ = control;
  open(kubeconfig);
  const Json base = args("web");
  // Copies the base arguments and sets the extra keys on the copy, so each row of the table
  // differs from a valid call just by what it names.
  auto with = [&](std::initializer_list<std::pair<const char*, Json>> extra) {
    Json a = base;
    for (const auto& [k, v] : extra) a[k] = v;
    return a;
  };
  const std::string invalid = "invalid args `";
  // The replica counts cover a missing key, a fraction, a whole number written as a float (3.0), a
  // text, 2147483648, which is one more than a signed 32-bit integer holds, and null. Each must be
  // refused by its type or range, not rounded or converted.
  struct Case {
    std::string command;
    Json args;
    std::string answer_start;  // a text answer: the argument reader's; an object: its dump
  } cases[] = {
      {"k8s_scale_deployment", base, "invalid args `replicas` for command `k8s_scale_deployment`: command k8s_scale_deployment missing required key replicas"},
      {"k8s_scale_deployment", with({{"replicas", 2.5}}), "invalid args `replicas` for command `k8s_scale_deployment`: "},
      {"k8s_scale_deployment", with({{"replicas", 3.0}}), "invalid args `replicas` for command `k8s_scale_deployment`: "},
      {"k8s_scale_deployment", with({{"replicas", "3"}}), "invalid args `replicas` for command `k8s_scale_deployment`: "},
      {"k8s_scale_stateful_set", with({{"replicas", 2147483648LL}}), "invalid args `replicas` for command `k8s_scale_stateful_set`: "},
      {"k8s_scale_stateful_set", with({{"replicas", nullptr}}), "invalid args `replicas` for command `k8s_scale_stateful_set`: "},
      {"k8s_suspend_cron_job", with({{"suspend", "true"}}), "invalid args `suspend` for command `k8s_suspend_cron_job`: "},
      {"k8s_suspend_cron_job", base, "invalid args `suspend` for command `k8s_suspend_cron_job`: command k8s_suspend_cron_job missing required key suspend"},
      {"k8s_get_job", {{"clusterId", cluster_}, {"namespace", ns_}}, "invalid args `name` for command `k8s_get_job`: command k8s_get_job missing required key name"},
      // Read in the declared order: the missing cluster id before the mistyped name.
      {"k8s_trigger_cron_job", {{"namespace", ns_}, {"name", 5}}, "invalid args `clusterId` for command `k8s_trigger_cron_job`: command k8s_trigger_cron_job missing required key clusterId"},
      {"k8s_list_replica_sets", {{"clusterId", cluster_}, {"namespace", nullptr}}, "invalid args `namespace` for command `k8s_list_replica_sets`: "},
      {"k8s_get_daemon_set", {{"clusterId", "kube-00000000"}, {"namespace", ns_}, {"name", "x"}},
       R"({"type":"ClusterNotFound","message":"kube-00000000"})"},
      {"k8s_restart_daemon_set", {{"clusterId", "kube-00000000"}, {"namespace", ns_}, {"name", "x"}},
       R"({"type":"ClusterNotFound","message":"kube-00000000"})"},
  };
  for (const auto& c : cases) {
    auto a = call(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
    // A text answer is taken out of its JSON string first, since dump() would put quotes around it
    // and no expected start would match.
    const std::string got = a.value.is_string() ? a.value.get<std::string>() : a.value.dump();
    // rfind with position 0 looks at the start alone, so this is a prefix test. The rows that end
    // in a colon and a space leave the rest of the reader's wording open.
    EXPECT_EQ(got.rfind(c.answer_start, 0), 0u) << c.command << " " << c.args.dump() << ": " << got;
    // Ties the form of the answer to its kind: a row expecting "invalid args `" must have been
    // answered with a string, and the cluster errors with an object.
    EXPECT_EQ(c.answer_start.rfind(invalid, 0) == 0, a.value.is_string()) << c.command;
  }
  // An empty name is refused by the client before any request, for every command that names an object.
  for (const char* command : {"k8s_get_deployment", "k8s_restart_deployment", "k8s_get_stateful_set", "k8s_restart_stateful_set",
                              "k8s_get_daemon_set", "k8s_restart_daemon_set", "k8s_get_job", "k8s_delete_job",
                              "k8s_get_cron_job", "k8s_trigger_cron_job"}) {
    // args() would leave an empty name out, and the call would then fail as a missing key instead
    // of reaching the check for an empty name.
    Json empty = args();
    empty["name"] = "";
    auto a = call(command, empty);
    EXPECT_EQ(a.value, Json({{"type", "KubeClientError"}, {"message", "A non-empty name is required"}})) << command;
  }
  // Scaling and suspending are apart from the loop because they need one more argument. Without it
  // the argument reader would refuse the call first and the name would not be looked at.
  Json scale = args();
  scale["name"] = "";
  scale["replicas"] = 1;
  EXPECT_EQ(call("k8s_scale_deployment", scale).value["message"], "A non-empty name is required");
  Json suspend = args();
  suspend["name"] = "";
  suspend["suspend"] = true;
  EXPECT_EQ(call("k8s_suspend_cron_job", suspend).value["message"], "A non-empty name is required");
  // This is the test's first look at the log, with seen_ still 0, so it covers all the calls above
  // at once.
  EXPECT_EQ(sent(), std::vector<std::string>{});
}

// Two equal deployments are taken through the same steps, "web" by the page's commands and
// "theirs" by kubectl, so that what the commands leave can be compared with what kubectl leaves.
TEST_F(WorkloadCommands, DeploymentsReadScaleAndRestartAsKubectlDoes) {
  KUBE_PEER_OR_SKIP();
  control_ = control;
  open(kubeconfig);
  // A namespace without deployments gives an empty array, not null and not an error.
  EXPECT_EQ(value("k8s_list_deployments", args()), Json::array());
  apply(deployment("web", 3, {{"team", "a"}}));
  apply(deployment("theirs", 3, {{"team", "a"}}));
  wait("deployment/web", "jsonpath={.status.readyReplicas}=3");

  auto listed = value("k8s_list_deployments", args());
  auto items = get("deployments")["items"];
  ASSERT_EQ(listed.size(), items.size());
  // Compared index by index, so the command has to keep the order in which the server lists the
  // objects.
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(listed[i]["name"], items[i]["metadata"]["name"]);
    EXPECT_EQ(listed[i]["strategy"], items[i]["spec"].value("strategy", Json::object()).value("type", "RollingUpdate"));
    // The expected ports are those of all containers in one flat array, with null for each field
    // the object does not have. Port 443 was applied without a name, so its name is null here.
    Json ports = Json::array();
    for (const auto& c : items[i]["spec"]["template"]["spec"]["containers"])
      for (const auto& p : c.value("ports", Json::array()))
        ports.push_back({{"name", p.value("name", Json())}, {"containerPort", p["containerPort"]},
                         {"protocol", p.value("protocol", Json())}, {"hostPort", p.value("hostPort", Json())}});
    EXPECT_EQ(listed[i]["containerPorts"], ports);
  }
  auto web = value("k8s_get_deployment", args("web"));
  EXPECT_EQ(web["ready"], "3/3");
  EXPECT_EQ(web["upToDate"], 3);
  EXPECT_EQ(web["available"], 3);
  EXPECT_EQ(web["age"], "<1m");
  EXPECT_EQ(web["containerPorts"].size(), 2u);
  EXPECT_EQ(web["containerPorts"][0], Json({{"name", "http"}, {"containerPort", 80}, {"protocol", "TCP"}, {"hostPort", nullptr}}));
  // The namespace passed in the list arrives in the script as sys.argv[2]. The script prints one
  // JSON object, which is parsed as the second opinion on the same status.
  auto python = util::parse_json(python_client(kubeconfig,
                                               "d = client.AppsV1Api().read_namespaced_deployment('web', sys.argv[2])\n"
                                               "print(json.dumps({'ready': d.status.ready_replicas, 'updated': d.status.updated_replicas,\n"
                                               "                  'available': d.status.available_replicas, 'replicas': d.spec.replicas}))\n",
                                               {ns_}));
  // The command's text joins two numbers that the API keeps apart: ready replicas from the status
  // and wanted replicas from the spec, so 3 and 3 make "3/3".
  EXPECT_EQ(web["ready"], std::to_string(python["ready"].get<int>()) + "/" + std::to_string(python["replicas"].get<int>()));
  EXPECT_EQ(web["upToDate"], python["updated"]);
  EXPECT_EQ(web["available"], python["available"]);
  sent();

  // Scale: a merge patch of the object itself, and what kubectl scale leaves.
  Json scale = args("web");
  scale["replicas"] = 5;
  EXPECT_EQ(ok("k8s_scale_deployment", scale), "null");
  // Read before kubectl scales the other deployment below, as that request goes into the same log
  // and would then be the last write.
  auto patch = last_write();
  EXPECT_EQ(patch["method"], "PATCH");
  EXPECT_EQ(patch["target"], "/apis/apps/v1/namespaces/" + ns_ + "/deployments/web?fieldManager=tarnowick");
  EXPECT_EQ(patch["contentType"], "application/merge-patch+json");
  // Compared as text, so the patch may hold the replica count and nothing else. A merge patch
  // changes each field it names, and an extra one would overwrite what others have set.
  EXPECT_EQ(patch["body"], R"({"spec":{"replicas":5}})");
  kubectl(kubeconfig, {"scale", "-n", ns_, "deployment/theirs", "--replicas=5"});
  wait("deployment/web", "jsonpath={.status.readyReplicas}=5");
  wait("deployment/theirs", "jsonpath={.status.readyReplicas}=5");
  EXPECT_EQ(value("k8s_get_deployment", args("web"))["ready"], "5/5");
  auto mine = get("deployment/web"), theirs = get("deployment/theirs");
  EXPECT_EQ(mine["spec"]["replicas"], theirs["spec"]["replicas"]);
  // The server raises the generation with each change of the spec, not of the status: 1 after the
  // creation, 2 after one scaling. Equal numbers mean the command changed the spec as many times
  // as kubectl did.
  EXPECT_EQ(mine["metadata"]["generation"], theirs["metadata"]["generation"]);

  // Refused: -1 reaches the server, which keeps the object as it was.
  scale["replicas"] = -1;
  auto refused = call("k8s_scale_deployment", scale);
  EXPECT_EQ(refused.value["type"], "KubeClientError");
  EXPECT_EQ(refused.value["message"].get<std::string>().rfind(
                "ApiError: Deployment.apps \"web\" is invalid: spec.replicas: Invalid value: -1: must be greater than or equal to 0: Invalid (", 0),
            0u)
      << refused.value.dump();
  // 5 is the count from the scaling before: the refused patch must not have been stored in part.
  EXPECT_EQ(get("deployment/web")["spec"]["replicas"], 5);
  Json missing_scale = args("nope");
  missing_scale["replicas"] = 1;
  auto missing = call("k8s_scale_deployment", missing_scale);
  EXPECT_EQ(missing.value["message"].get<std::string>().rfind("ApiError: deployments.apps \"nope\" not found: NotFound (", 0), 0u);

  // Restart: the one annotation added to the template's, the others kept, as kubectl rollout restart leaves them.
  auto before_pods = get("pods")["items"];
  EXPECT_EQ(ok("k8s_restart_deployment", args("web")), "null");
  patch = last_write();
  EXPECT_EQ(patch["contentType"], "application/merge-patch+json");
  EXPECT_EQ(patch["target"], "/apis/apps/v1/namespaces/" + ns_ + "/deployments/web?fieldManager=tarnowick");
  auto body = util::parse_json(patch["body"].get<std::string>());
  // The time stamp cannot be known beforehand, so it is taken out of the body and the whole
  // expected body is rebuilt around it. Equal texts then show that this annotation is the patch's
  // one content.
  auto stamp = body["spec"]["template"]["metadata"]["annotations"]["kubectl.kubernetes.io/restartedAt"].get<std::string>();
  EXPECT_EQ(body.dump(), Json({{"spec", {{"template", {{"metadata", {{"annotations", {{"kubectl.kubernetes.io/restartedAt", stamp}}}}}}}}}}).dump());
  // The last six characters are the offset: the time is written in UTC as "+00:00", not with a
  // "Z".
  EXPECT_EQ(stamp.substr(stamp.size() - 6), "+00:00");
  kubectl(kubeconfig, {"rollout", "restart", "-n", ns_, "deployment/theirs"});
  mine = get("deployment/web");
  theirs = get("deployment/theirs");
  auto mine_annotations = mine["spec"]["template"]["metadata"]["annotations"];
  auto their_annotations = theirs["spec"]["template"]["metadata"]["annotations"];
  EXPECT_EQ(mine_annotations["team"], "a");
  EXPECT_EQ(mine_annotations["kubectl.kubernetes.io/restartedAt"], stamp);
  // Just the annotation names are compared, since the two restarts happen at different moments and
  // their time stamps may differ.
  std::set<std::string> mine_keys, their_keys;
  for (auto& [k, v] : mine_annotations.items()) mine_keys.insert(k);
  for (auto& [k, v] : their_annotations.items()) their_keys.insert(k);
  EXPECT_EQ(mine_keys, their_keys);
  // The rollout makes new pods: none of the old ones is left once it is through.
  wait("deployment/web", "jsonpath={.status.updatedReplicas}=5");
  // Five updated replicas are not yet the end. By default a rollout may add a quarter of 5,
  // rounded up to 2, so as many as 7 pods can be counted while old ones remain. A total of 5
  // beside 5 updated ones means no old pod is counted any more.
  wait("deployment/web", "jsonpath={.status.replicas}=5");
  // Collects the old names for lookup. A replaced pod gets a new generated name, so an old name
  // met again means that the pod was not replaced.
  std::set<std::string> old_names;
  for (const auto& p : before_pods) old_names.insert(p["metadata"]["name"]);
  const auto after_pods = get("pods")["items"];  // named: a loop over a temporary's member would outlive it
  for (const auto& p : after_pods)
    if (p["metadata"]["name"].get<std::string>().rfind("web-", 0) == 0 && !p["metadata"].contains("deletionTimestamp")) {
      EXPECT_FALSE(old_names.count(p["metadata"]["name"])) << p["metadata"]["name"];
    }
}

// Covers the set's detail, which is put together from three reads, and then its scaling and
// restart.
TEST_F(WorkloadCommands, StatefulSetDetailOneRequestAfterAnother) {
  KUBE_PEER_OR_SKIP();
  control_ = control;
  open(kubeconfig);
  // The set carries only the label "tier", while its selector has "app" and "tier". The pod query
  // expected below, app=web,tier=db, can therefore come only from the selector and not from the
  // set's own labels.
  Json set = {{"apiVersion", "apps/v1"},
              {"kind", "StatefulSet"},
              {"metadata", {{"name", "web"}, {"labels", {{"tier", "db"}}}, {"annotations", {{"note", "x"}}}}},
              {"spec", {{"replicas", 2},
                        {"serviceName", "web"},
                        {"selector", {{"matchLabels", {{"app", "web"}, {"tier", "db"}}}}},
                        {"template", {{"metadata", {{"labels", {{"app", "web"}, {"tier", "db"}}}}},
                                      {"spec", pod_spec(Json::array({container("db", "sleep 3600")}))}}}}}};
  apply(set);
  // An event of a Service of the same name is shown too: events are chosen by name alone.
  run(kube::create(*client_, kEvents, Scope::in(ns_),
                   Json{{"metadata", {{"name", "web.svc"}}}, {"involvedObject", {{"kind", "Service"}, {"name", "web"}, {"namespace", ns_}}},
                        {"reason", "Other"}, {"type", "Normal"}, {"message", "about the service"}}));
  wait("statefulset/web", "jsonpath={.status.readyReplicas}=2");
  // Drops the requests of the setup, kubectl's among them, so the next sent() holds what the one
  // command asked for.
  sent();

  auto detail = value("k8s_get_stateful_set", args("web"));
  // The comparison fixes the number and the order of the requests: the object first, since the pod
  // query is made from its selector, then the events, then the pods.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET /apis/apps/v1/namespaces/" + ns_ + "/statefulsets/web",
                        "GET /api/v1/namespaces/" + ns_ + "/events?fieldSelector=involvedObject.name=web",
                        "GET /api/v1/namespaces/" + ns_ + "/pods?labelSelector=app=web,tier=db",
                    }));
  EXPECT_EQ(detail["ready"], "2/2");
  EXPECT_EQ(detail["serviceName"], "web");
  EXPECT_EQ(detail["updateStrategy"], "RollingUpdate");
  EXPECT_EQ(detail["images"], Json::array({image()}));
  EXPECT_EQ(detail["labels"], Json({{"tier", "db"}}));
  EXPECT_EQ(detail["annotations"]["note"], "x");
  EXPECT_EQ(detail["podTemplate"]["containers"][0]["name"], "db");
  std::vector<std::string> pods;
  for (const auto& p : detail["pods"]) pods.push_back(p["name"]);
  EXPECT_EQ(pods, (std::vector<std::string>{"web-0", "web-1"}));
  // Events can repeat a reason, once for each pod for example, so they are gathered in a set and
  // only the presence of the two reasons is checked.
  std::set<std::string> reasons;
  for (const auto& e : detail["events"]) reasons.insert(e["reason"]);
  EXPECT_TRUE(reasons.count("SuccessfulCreate") && reasons.count("Other")) << detail["events"].dump();
  auto theirs = get("statefulset/web");
  auto created = theirs["metadata"]["creationTimestamp"].get<std::string>();
  // The API writes the time with a final "Z". The expected text drops that one character and adds
  // the offset: 2024-05-01T03:00:00Z would become 2024-05-01T03:00:00+00:00.
  EXPECT_EQ(detail["createdAt"], created.substr(0, created.size() - 1) + "+00:00");
  auto row = value("k8s_list_stateful_sets", args())[0];
  // The list's row and the detail must agree on the fields they share. The namespace holds one
  // set, so the first row is it.
  for (const char* field : {"name", "namespace", "ready", "age", "images"}) EXPECT_EQ(row[field], detail[field]) << field;

  // Scale and restart: merge patches of the object, as the deployment's.
  Json scale = args("web");
  scale["replicas"] = 3;
  EXPECT_EQ(ok("k8s_scale_stateful_set", scale), "null");
  auto patch = last_write();
  EXPECT_EQ(patch["target"], "/apis/apps/v1/namespaces/" + ns_ + "/statefulsets/web?fieldManager=tarnowick");
  EXPECT_EQ(patch["contentType"], "application/merge-patch+json");
  EXPECT_EQ(patch["body"], R"({"spec":{"replicas":3}})");
  // Ordinals start at 0, so the third replica is web-2, and its being Ready shows that the scaling
  // reached the pods.
  wait("pod/web-2", "condition=Ready");
  EXPECT_EQ(ok("k8s_restart_stateful_set", args("web")), "null");
  auto restarted = get("statefulset/web");
  EXPECT_TRUE(restarted["spec"]["template"]["metadata"]["annotations"].contains("kubectl.kubernetes.io/restartedAt"));
  // The pods come again from the highest ordinal down, on the new revision.
  wait("statefulset/web", "jsonpath={.status.updatedReplicas}=3");
  wait("statefulset/web", "jsonpath={.status.readyReplicas}=3");
  auto status = get("statefulset/web")["status"];
  // During a rolling update the two revisions differ. The controller sets the current one to the
  // update's once all pods are on it, so equal values mean the restart is complete.
  EXPECT_EQ(status["currentRevision"], status["updateRevision"]);
}

// Three sets with different placement rules show that the figures the commands report follow the
// nodes the pods really run on.
TEST_F(WorkloadCommands, DaemonSetsOnEveryNodeTheirTemplateFits) {
  KUBE_PEER_OR_SKIP();
  control_ = control;
  open(kubeconfig);
  // The extra fields are merged into the pod spec with update(..., true), which descends into
  // nested objects, so a toleration or node selector is added and the containers and grace period
  // stay.
  auto daemon = [&](const std::string& name, Json extra_spec) {
    Json spec = pod_spec(Json::array({container("agent", "sleep 3600")}));
    spec.update(extra_spec, true);
    return Json{{"apiVersion", "apps/v1"},
                {"kind", "DaemonSet"},
                {"metadata", {{"name", name}}},
                {"spec", {{"selector", {{"matchLabels", {{"app", name}}}}},
                          {"template", {{"metadata", {{"labels", {{"app", name}}}}}, {"spec", spec}}}}}};
  };
  // The control-plane node is tainted: only a toleration of its taint takes it in.
  apply(daemon("agents", Json::object()));
  apply(daemon("everywhere", {{"tolerations", {{{"key", "node-role.kubernetes.io/control-plane"}, {"operator", "Exists"}, {"effect", "NoSchedule"}},
                                               {{"key", "dedicated"}, {"operator", "Equal"}, {"value", "gpu"}, {"effect", "NoExecute"}}}}}));
  // Two labels in the selector, so that the joined text in the list can be checked for its comma
  // as well as its equals signs.
  apply(daemon("one", {{"nodeSelector", {{"kubernetes.io/hostname", "twk-stand-agent-1"}, {"kubernetes.io/os", "linux"}}}}));
  wait("daemonset/agents", "jsonpath={.status.numberReady}=2");
  wait("daemonset/everywhere", "jsonpath={.status.numberReady}=3");
  wait("daemonset/one", "jsonpath={.status.numberReady}=1");

  std::map<std::string, std::set<std::string>> nodes;  // daemon set -> the nodes of its pods
  const auto pods = get("pods")["items"];
  for (const auto& p : pods) {
    // A daemon set's controller writes itself into each pod as the owner, so the first owner
    // reference tells which of the three sets the pod belongs to.
    auto owner = p["metadata"]["ownerReferences"][0]["name"].get<std::string>();
    nodes[owner].insert(p["spec"]["nodeName"].get<std::string>());
  }
  // Of the three nodes the control plane's is closed to this set, which has no toleration: two
  // pods. "everywhere" tolerates the taint and gets three, and "one" is held to a single node by
  // its host name.
  EXPECT_EQ(nodes["agents"], (std::set<std::string>{"twk-stand-agent-0", "twk-stand-agent-1"}));
  EXPECT_EQ(nodes["everywhere"], (std::set<std::string>{"twk-stand-server-0", "twk-stand-agent-0", "twk-stand-agent-1"}));
  EXPECT_EQ(nodes["one"], (std::set<std::string>{"twk-stand-agent-1"}));

  auto listed = value("k8s_list_daemon_sets", args());
  ASSERT_EQ(listed.size(), 3u);
  std::map<std::string, Json> rows;
  // Keyed by name, so the checks do not depend on the order of the list.
  for (const auto& r : listed) rows[r["name"]] = r;
  EXPECT_EQ(rows["agents"]["desired"], 2);
  EXPECT_EQ(rows["agents"]["nodeSelector"], nullptr);
  EXPECT_EQ(rows["everywhere"]["current"], 3);
  EXPECT_EQ(rows["everywhere"]["ready"], 3);
  EXPECT_EQ(rows["one"]["nodeSelector"], "kubernetes.io/hostname=twk-stand-agent-1,kubernetes.io/os=linux");
  // The same figures as another client reads them.
  auto python = util::parse_json(python_client(kubeconfig,
                                               "out = {}\n"
                                               "for d in client.AppsV1Api().list_namespaced_daemon_set(sys.argv[2]).items:\n"
                                               "    out[d.metadata.name] = [d.status.desired_number_scheduled, d.status.current_number_scheduled, d.status.number_ready]\n"
                                               "print(json.dumps(out))\n",
                                               {ns_}));
  // Both sides are put in the order desired, current, ready. For "everywhere" each of them is
  // [3,3,3].
  for (const auto& [name, row] : rows) EXPECT_EQ(python[name], Json({row["desired"], row["current"], row["ready"]})) << name;

  sent();
  auto detail = value("k8s_get_daemon_set", args("everywhere"));
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET /apis/apps/v1/namespaces/" + ns_ + "/daemonsets/everywhere",
                        "GET /api/v1/namespaces/" + ns_ + "/events?fieldSelector=involvedObject.name=everywhere",
                        "GET /api/v1/namespaces/" + ns_ + "/pods?labelSelector=app=everywhere",
                    }));
  // A toleration with a value is written key=value:effect, as dedicated=gpu:NoExecute. One with
  // the operator Exists has no value, so the equals sign is left out too.
  EXPECT_EQ(detail["tolerations"], Json::array({"node-role.kubernetes.io/control-plane:NoSchedule", "dedicated=gpu:NoExecute"}));
  EXPECT_EQ(detail["updateStrategy"], "RollingUpdate");
  EXPECT_EQ(detail["pods"].size(), 3u);
  EXPECT_FALSE(detail["events"].empty());

  // Restart from the list: a merge patch; the pods are replaced one node at a time.
  EXPECT_EQ(ok("k8s_restart_daemon_set", args("agents")), "null");
  auto patch = last_write();
  EXPECT_EQ(patch["target"], "/apis/apps/v1/namespaces/" + ns_ + "/daemonsets/agents?fieldManager=tarnowick");
  EXPECT_EQ(patch["contentType"], "application/merge-patch+json");
  auto restarted = get("daemonset/agents");
  // 1 from the creation and 2 from the changed template: the restart changed the spec exactly
  // once.
  EXPECT_EQ(restarted["metadata"]["generation"], 2);
  // The order of the waits matters: right after the patch both old pods may still count as ready.
  // Waiting for two updated pods first makes the second wait speak of the new ones.
  wait("daemonset/agents", "jsonpath={.status.updatedNumberScheduled}=2");
  wait("daemonset/agents", "jsonpath={.status.numberReady}=2");
  auto missing = call("k8s_restart_daemon_set", args("nope"));
  EXPECT_EQ(missing.value["message"].get<std::string>().rfind("ApiError: daemonsets.apps \"nope\" not found: NotFound (", 0), 0u);
}

TEST_F(WorkloadCommands, ReplicaSetsWithTheirOwners) {
  KUBE_PEER_OR_SKIP();
  control_ = control;
  open(kubeconfig);
  apply(deployment("web", 2));
  wait("deployment/web", "jsonpath={.status.readyReplicas}=2");
  auto listed = value("k8s_list_replica_sets", args());
  auto items = get("replicasets")["items"];
  ASSERT_EQ(listed.size(), items.size());
  // The template has not changed since the creation, so the deployment has made one replica set. A
  // restart or a new image would add another.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], items[0]["metadata"]["name"]);
  EXPECT_EQ(listed[0]["owner"], "web");
  EXPECT_EQ(listed[0]["desired"], 2);
  EXPECT_EQ(listed[0]["current"], 2);
  EXPECT_EQ(listed[0]["ready"], 2);
  EXPECT_EQ(listed[0]["podTemplate"]["containers"][0]["ports"].size(), 2u);
  // The deployment's controller adds this label to both the replica set and its pod template, so
  // it was not in the applied object and has to be read from the cluster.
  EXPECT_EQ(listed[0]["podTemplate"]["labels"]["pod-template-hash"], items[0]["metadata"]["labels"]["pod-template-hash"]);
}

// Three jobs cover the three states the list shows: finished, failed and still running. The
// running and the finished one are then deleted through the command.
TEST_F(WorkloadCommands, JobsCompleteOrFailAndGoWithTheirPods) {
  KUBE_PEER_OR_SKIP();
  control_ = control;
  open(kubeconfig);
  // No selector is given: the server makes one itself from the job's uid, and the pod query
  // further down is expected to use it.
  auto job = [&](const std::string& name, Json spec) {
    return Json{{"apiVersion", "batch/v1"}, {"kind", "Job"}, {"metadata", {{"name", name}}}, {"spec", std::move(spec)}};
  };
  // With a parallelism of 1 the three completions come from three pods, one after another, which
  // gives the job a measurable duration and the detail three pods.
  apply(job("three", {{"completions", 3}, {"parallelism", 1},
                      {"template", {{"spec", pod_spec(Json::array({container("c", "sleep 1")}), "Never")}}}}));
  // With a backoff limit of 0 the first failed pod already fails the job, so it ends with exactly
  // one pod and without the waits between retries.
  apply(job("broken", {{"backoffLimit", 0}, {"template", {{"spec", pod_spec(Json::array({container("c", "exit 3")}), "Never")}}}}));
  apply(job("long", {{"template", {{"spec", pod_spec(Json::array({container("c", "sleep 3600")}), "Never")}}}}));
  wait("job/three", "condition=Complete");
  wait("job/broken", "condition=Failed");
  wait("job/long", "jsonpath={.status.ready}=1");

  std::map<std::string, Json> rows;
  for (const auto& r : value("k8s_list_jobs", args())) rows[r["name"]] = r;
  EXPECT_EQ(rows["three"]["completions"], "3/3");
  EXPECT_EQ(rows["three"]["status"], "Complete");
  EXPECT_TRUE(rows["three"]["duration"].is_string()) << rows["three"].dump();
  // No pod succeeded, and the completions were not set in the spec, where the server's default is
  // 1.
  EXPECT_EQ(rows["broken"]["completions"], "0/1");
  EXPECT_EQ(rows["broken"]["status"], "Failed");
  EXPECT_EQ(rows["long"]["status"], "Running");
  // A duration runs from the start to the completion time, and a running job has no completion
  // time, so it is null rather than the time so far.
  EXPECT_EQ(rows["long"]["duration"], nullptr);
  // The texts another client works out from the same objects.
  auto python = util::parse_json(python_client(kubeconfig,
                                               "out = {}\n"
                                               "for j in client.BatchV1Api().list_namespaced_job(sys.argv[2]).items:\n"
                                               "    s = j.status\n"
                                               "    d = int((s.completion_time - s.start_time).total_seconds()) if s.completion_time else None\n"
                                               "    out[j.metadata.name] = [s.succeeded or 0, j.spec.completions, d]\n"
                                               "print(json.dumps(out))\n",
                                               {ns_}));
  EXPECT_EQ(rows["three"]["completions"], std::to_string(python["three"][0].get<int>()) + "/" + std::to_string(python["three"][1].get<int>()));
  EXPECT_EQ(rows["three"]["duration"], std::to_string(python["three"][2].get<int>()) + "s");

  // The uid is needed for the expected pod query. It is fetched before the log is emptied, so this
  // GET does not appear among the command's own requests.
  auto uid = get("job/three")["metadata"]["uid"].get<std::string>();
  sent();
  auto detail = value("k8s_get_job", args("three"));
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET /apis/batch/v1/namespaces/" + ns_ + "/jobs/three",
                        "GET /api/v1/namespaces/" + ns_ + "/events?fieldSelector=involvedObject.name=three",
                        "GET /api/v1/namespaces/" + ns_ + "/pods?labelSelector=batch.kubernetes.io/controller-uid=" + uid,
                    }));
  EXPECT_EQ(detail["pods"].size(), 3u);
  for (const auto& p : detail["pods"]) EXPECT_EQ(p["status"], "Succeeded");
  EXPECT_EQ(detail["parallelism"], 1);
  // The applied job did not set it: 6 is the default filled in by the server.
  EXPECT_EQ(detail["backoffLimit"], 6);
  for (const char* field : {"completions", "duration", "status", "age"}) EXPECT_EQ(detail[field], rows["three"][field]) << field;

  // Deleting a running job takes its pods: Background, as kubectl delete asks.
  EXPECT_EQ(ok("k8s_delete_job", args("long")), "null");
  auto deletion = last_write();
  EXPECT_EQ(deletion["target"], "/apis/batch/v1/namespaces/" + ns_ + "/jobs/long");
  EXPECT_EQ(deletion["contentType"], "application/json");
  EXPECT_EQ(deletion["body"], R"({"propagationPolicy":"Background"})");
  // With Background the job itself goes first and the garbage collector removes its pods
  // afterwards. The job's absence therefore says nothing about the pods, and they need a wait of
  // their own.
  kubectl(kubeconfig, {"wait", "-n", ns_, "--for=delete", "job/long", "--timeout=120s"});
  kubectl(kubeconfig, {"wait", "-n", ns_, "--for=delete", "pod", "-l", "job-name=long", "--timeout=120s"});
  // Three pods of "three" and one of "broken": finished pods stay as long as their job does.
  EXPECT_TRUE(get("pods")["items"].size() == 4u) << "the other jobs' pods stay";
  // kubectl's own deletion asks for the same.
  kubectl(kubeconfig, {"delete", "-n", ns_, "job/broken"});
  // Only this part of the body is looked for, since kubectl may send other delete options beside
  // it.
  EXPECT_EQ(last_write()["body"].get<std::string>().find("\"propagationPolicy\":\"Background\"") != std::string::npos, true);

  auto missing = call("k8s_delete_job", args("long"));
  EXPECT_EQ(missing.value["message"].get<std::string>().rfind("ApiError: jobs.batch \"long\" not found: NotFound (", 0), 0u);
  // A Status answered to the delete is null all the same.
  control_call(control, "POST", "/faults",
               Json{{"method", "DELETE"}, {"path", "/apis/batch/v1/namespaces/" + ns_ + "/jobs/three"}, {"status", 200}, {"count", 1}}.dump());
  EXPECT_EQ(ok("k8s_delete_job", args("three")), "null");
}

// What a deletion without a propagation leaves: the server's default for batch/v1, which keeps the pods.
TEST_F(WorkloadCommands, AJobDeletedWithoutAPropagationKeepsItsPodsAndSaysSo) {
  KUBE_PEER_OR_SKIP();
  control_ = control;
  open(kubeconfig);
  apply({{"apiVersion", "batch/v1"}, {"kind", "Job"}, {"metadata", {{"name", "kept"}}},
         {"spec", {{"template", {{"spec", pod_spec(Json::array({container("c", "sleep 3600")}), "Never")}}}}}});
  wait("job/kept", "jsonpath={.status.ready}=1");
  // The call goes below the client's usual methods so that the body is an empty object and names
  // no propagation policy. With _preload_content=False the raw response comes back, from which the
  // Warning header can be read.
  auto out = python_client(kubeconfig,
                           "b = client.BatchV1Api()\n"
                           "r = b.api_client.call_api('/apis/batch/v1/namespaces/' + sys.argv[2] + '/jobs/kept', 'DELETE', body={},\n"
                           "                          _preload_content=False, auth_settings=['BearerToken'])\n"
                           "print(r[0].getheader('Warning'))\n",
                           {ns_});
  EXPECT_EQ(out, "299 - \"child pods are preserved by default when jobs are deleted; set propagationPolicy=Background to remove "
                 "them or set propagationPolicy=Orphan to suppress this warning\"\n");
  kubectl(kubeconfig, {"wait", "-n", ns_, "--for=delete", "job/kept", "--timeout=120s"});
  auto pods = get("pods")["items"];
  // The pod outlives its job, still running. Its owner reference has been taken away, and without
  // one the garbage collector has no reason to remove it.
  ASSERT_EQ(pods.size(), 1u);
  EXPECT_EQ(pods[0]["status"]["phase"], "Running");
  EXPECT_FALSE(pods[0]["metadata"].contains("ownerReferences"));
}

// Takes one cron job through its life: suspended, triggered by hand while suspended, run again by
// its schedule, and triggered twice within a second. The steps build on each other, as later
// checks count on the jobs made earlier.
TEST_F(WorkloadCommands, CronJobsSuspendTriggerAndDetail) {
  KUBE_PEER_OR_SKIP();
  control_ = control;
  open(kubeconfig);
  // The limits are set to values unlike the server's defaults, so that finding 2 and 600 in the
  // triggered job proves that they were copied from here.
  Json job_spec = {{"backoffLimit", 2}, {"ttlSecondsAfterFinished", 600}, {"parallelism", 1},
                   {"template", {{"metadata", {{"labels", {{"app", "backup"}}}}},
                                 {"spec", pod_spec(Json::array({container("a", "sleep 1"), container("b", "true")}), "Never")}}}};
  // The job template has labels and annotations of its own, which the triggered job is expected
  // not to carry, as the command copies the template's spec alone.
  apply({{"apiVersion", "batch/v1"},
         {"kind", "CronJob"},
         {"metadata", {{"name", "backup"}, {"labels", {{"team", "ops"}}}}},
         {"spec", {{"schedule", "0 3 * * *"},
                   {"jobTemplate", {{"metadata", {{"labels", {{"from", "template"}}}, {"annotations", {{"a", "b"}}}}}, {"spec", job_spec}}}}}});
  // The whole row is compared, so an extra or missing field fails too. Nothing has run yet, hence
  // the null last schedule and no active jobs.
  EXPECT_EQ(value("k8s_list_cron_jobs", args()),
            Json::array({{{"name", "backup"}, {"namespace", ns_}, {"schedule", "0 3 * * *"}, {"suspend", false},
                          {"lastSchedule", nullptr}, {"active", 0}, {"age", "<1m"}}}));

  // Suspend, and what kubectl's patch of the same leaves.
  Json suspend = args("backup");
  suspend["suspend"] = true;
  EXPECT_EQ(ok("k8s_suspend_cron_job", suspend), "null");
  auto patch = last_write();
  EXPECT_EQ(patch["target"], "/apis/batch/v1/namespaces/" + ns_ + "/cronjobs/backup?fieldManager=tarnowick");
  EXPECT_EQ(patch["contentType"], "application/merge-patch+json");
  EXPECT_EQ(patch["body"], R"({"spec":{"suspend":true}})");
  // Read before kubectl applies the same patch, so this is the command's own result. Equal specs
  // afterwards mean that kubectl's patch found nothing left to change.
  auto mine = get("cronjob/backup");
  kubectl(kubeconfig, {"patch", "-n", ns_, "cronjob/backup", "--type=merge", "-p", R"({"spec":{"suspend":true}})"});
  auto theirs = get("cronjob/backup");
  EXPECT_EQ(mine["spec"], theirs["spec"]);
  EXPECT_EQ(value("k8s_list_cron_jobs", args())[0]["suspend"], true);
  // Suspending again succeeds; a cron job that is not there is the server's error.
  EXPECT_EQ(ok("k8s_suspend_cron_job", suspend), "null");
  Json missing = args("nope");
  missing["suspend"] = false;
  EXPECT_EQ(call("k8s_suspend_cron_job", missing).value["message"].get<std::string>().rfind("ApiError: cronjobs.batch \"nope\" not found: NotFound (", 0), 0u);

  // A trigger of the suspended cron job: its job template's spec copied whole, nothing else, no field manager.
  const auto before = std::time(nullptr);
  EXPECT_EQ(ok("k8s_trigger_cron_job", args("backup")), "null");
  const auto after = std::time(nullptr);
  auto post = last_write();
  EXPECT_EQ(post["method"], "POST");
  EXPECT_EQ(post["target"], "/apis/batch/v1/namespaces/" + ns_ + "/jobs");
  EXPECT_EQ(post["contentType"], "application/json");
  auto sent_job = util::parse_json(post["body"].get<std::string>());
  auto name = sent_job["metadata"]["name"].get<std::string>();
  ASSERT_EQ(name.rfind("backup-manual-", 0), 0u);
  // "backup-manual-" is 14 characters long, so what is left is the number of seconds since 1970.
  auto seconds = std::stoll(name.substr(14));
  EXPECT_TRUE(seconds >= before && seconds <= after) << name;
  // Exactly a name and a namespace: the template's label "from" and annotation "a" are not passed
  // on.
  EXPECT_EQ(sent_job["metadata"], Json({{"name", name}, {"namespace", ns_}}));
  // (Compared as values: the server's key order is its own.)
  EXPECT_EQ(nlohmann::json::parse(sent_job["spec"].dump()),
            nlohmann::json::parse(get("cronjob/backup")["spec"]["jobTemplate"]["spec"].dump()));
  auto made = get("job/" + name);
  // Without an owner the job is not removed along with the cron job and does not count towards its
  // history limits.
  EXPECT_FALSE(made["metadata"].contains("ownerReferences"));
  EXPECT_EQ(made["spec"]["ttlSecondsAfterFinished"], 600);
  EXPECT_EQ(made["spec"]["backoffLimit"], 2);
  EXPECT_EQ(made["metadata"]["labels"].contains("from"), false);
  EXPECT_EQ(get("cronjob/backup")["spec"]["suspend"], true);
  // It runs, and is not among the recent jobs: it has no owner.
  wait("job/" + name, "condition=Complete");
  // kubectl's form of the same: `create job --from` (its JSON through create -f, since it sends protobuf).
  auto theirs_job = util::parse_json(kubectl(kubeconfig, {"create", "job", "theirs", "--from=cronjob/backup", "-n", ns_,
                                                          "--dry-run=client", "-o", "json"}));
  // The same spec, but for the zero values kubectl's own types write out (and the server may keep).
  std::function<void(Json&)> drop_zero = [&](Json& v) {
    // Works on the value in place and goes down through objects and arrays, since containers, and
    // with them `resources`, lie several levels deep.
    if (v.is_object()) {
      // Erased only when null or an empty object, so a real difference in resources would still be
      // seen. It is done before the loop over the children, because erasing during it would
      // invalidate the iteration.
      for (const char* zero : {"creationTimestamp", "resources"})
        if (v.contains(zero) && (v[zero].is_null() || v[zero] == Json::object())) v.erase(zero);
      for (auto& [k, child] : v.items()) drop_zero(child);
    } else if (v.is_array()) {
      for (auto& child : v) drop_zero(child);
    }
  };
  auto their_spec = theirs_job["spec"];
  auto our_spec = sent_job["spec"];
  // Both sides are cleaned: kubectl writes these empty values out, and our spec is a copy of the
  // stored template, which may have kept them from its own creation.
  drop_zero(their_spec);
  drop_zero(our_spec);
  EXPECT_EQ(nlohmann::json::parse(their_spec.dump()), nlohmann::json::parse(our_spec.dump()));

  // The schedule's own jobs, made by the stand-in's clock hook once it runs again, are the recent ones.
  suspend["suspend"] = false;
  EXPECT_EQ(ok("k8s_suspend_cron_job", suspend), "null");
  EXPECT_EQ(last_write()["body"], R"({"spec":{"suspend":false}})");
  for (const char* t : {"2024-05-01T03:00:00Z", "2024-05-02T03:00:00Z"})
    control_call(control, "POST", "/cronjobs/fire?namespace=" + ns_ + "&name=backup&time=" + t);
  // A scheduled job is named after its time in minutes since 1970: 2024-05-01T03:00:00Z is second
  // 1714532400, and divided by 60 that is 28575540. One day later is 1440 minutes more, 28576980.
  wait("job/backup-28575540", "condition=Complete");
  wait("job/backup-28576980", "condition=Complete");
  sent();
  auto detail = value("k8s_get_cron_job", args("backup"));
  // The jobs are asked for without a selector, so the server returns all of the namespace's jobs
  // and the command has to pick the cron job's own from them.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET /apis/batch/v1/namespaces/" + ns_ + "/cronjobs/backup",
                        "GET /api/v1/namespaces/" + ns_ + "/events?fieldSelector=involvedObject.name=backup",
                        "GET /apis/batch/v1/namespaces/" + ns_ + "/jobs",
                    }));
  std::vector<std::string> recent;
  for (const auto& j : detail["recentJobs"]) recent.push_back(j["name"]);
  // The job triggered by hand is in the same namespace but is not listed, as it has no owner. The
  // two scheduled ones come in the order of their times.
  EXPECT_EQ(recent, (std::vector<std::string>{"backup-28575540", "backup-28576980"}));
  EXPECT_EQ(detail["recentJobs"][0]["status"], "Complete");
  EXPECT_EQ(detail["concurrencyPolicy"], "Allow");
  // This limit, the one for failed jobs and the concurrency policy were not in the applied object:
  // they are the server's defaults.
  EXPECT_EQ(detail["successfulJobsHistoryLimit"], 3);
  EXPECT_EQ(detail["failedJobsHistoryLimit"], 1);
  EXPECT_EQ(detail["lastSchedule"], "2024-05-02T03:00:00+00:00");
  EXPECT_EQ(detail["labels"], Json({{"team", "ops"}}));
  std::set<std::string> reasons;
  for (const auto& e : detail["events"]) reasons.insert(e["reason"]);
  EXPECT_TRUE(reasons.count("SuccessfulCreate") && reasons.count("SawCompletedJob")) << detail["events"].dump();

  // Two triggers in one second make one name: the second is refused and the first Job stays.
  std::string first, second_message;
  // The loop ends as soon as a try had both triggers in one second. Five tries without that leave
  // second_message empty, which the assertion after the loop reports.
  for (int attempt = 0; attempt < 5 && second_message.empty(); ++attempt) {
    // Each try starts as a second begins: both calls then most likely fall in it, and a
    // second call of an earlier try that took the next second's name is behind it.
    for (const auto before = std::time(nullptr); std::time(nullptr) == before;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::time(nullptr);
    EXPECT_EQ(ok("k8s_trigger_cron_job", args("backup")), "null");
    auto again = call("k8s_trigger_cron_job", args("backup"));
    // The clock is read again after both calls. If it still shows `start`, both names were made
    // from that second and must be equal; otherwise the second trigger may rightly have succeeded
    // and this try proves nothing.
    if (std::time(nullptr) != start) continue;  // the second came in the next second: try again
    EXPECT_FALSE(again.ok);
    second_message = again.value["message"].get<std::string>();
    first = "backup-manual-" + std::to_string(start);
  }
  ASSERT_FALSE(second_message.empty());
  EXPECT_EQ(second_message.rfind("ApiError: jobs.batch \"" + first + "\" already exists: AlreadyExists (", 0), 0u) << second_message;
  // The job found under that name is the first trigger's: the refused second one neither replaced
  // nor removed it.
  EXPECT_EQ(get("job/" + first)["metadata"]["name"], first);

  // A cron job without a job template's spec creates nothing.
  control_call(control, "POST", "/load?group=batch&version=v1&plural=cronjobs&namespace=" + ns_ + "&count=1&prefix=bare-",
               Json{{"spec", {{"schedule", "* * * * *"}, {"jobTemplate", {{"metadata", Json::object()}}}}}}.dump());
  sent();
  auto bare = call("k8s_trigger_cron_job", args("bare-0"));
  // The command's own finding, not the server's, hence the type "Other" instead of
  // "KubeClientError". It can be made only after the cron job was read, so exactly one GET is in
  // the log.
  EXPECT_EQ(bare.value, Json({{"type", "Other"}, {"message", "CronJob has no job template"}}));
  EXPECT_EQ(sent(), std::vector<std::string>{"GET /apis/batch/v1/namespaces/" + ns_ + "/cronjobs/bare-0"}) << "no POST after the refusal";
}

// Checks the order of a detail's reads by breaking them one at a time: a failed read must end the
// command with its error, with no partial detail and no further request.
TEST_F(WorkloadCommands, DetailsFailWholeAndSendNothingAfterAFailure) {
  KUBE_PEER_OR_SKIP();
  control_ = control;
  open(kubeconfig);
  // Objects put in place as they are, without the controllers: selectors a server would refuse or has none.
  auto load = [&](const char* group, const char* plural, const std::string& prefix, Json object) {
    // With a count of 1 the server makes one object, named by the prefix and the index 0, so
    // "plain-" gives the "plain-0" used below.
    control_call(control, "POST", std::string("/load?group=") + group + "&version=v1&plural=" + plural + "&namespace=" + ns_ +
                                      "&count=1&prefix=" + prefix,
                 object.dump());
  };
  load("apps", "statefulsets", "plain-", {{"spec", {{"selector", {{"matchLabels", {{"app", "x"}}}}}}}});
  // "Near" is not an operator of label selectors. The labels beside it could be written as app=x,
  // but that would select more than was asked for, so the selector as a whole counts as having no
  // text.
  load("apps", "statefulsets", "odd-", {{"spec", {{"selector", {{"matchLabels", {{"app", "x"}}}, {"matchExpressions", {{{"key", "k"}, {"operator", "Near"}}}}}}}}});
  // An empty selector matches everything in Kubernetes. Turned into a query it would bring in the
  // pods of the whole namespace, so it is expected to give no pods at all.
  load("apps", "daemonsets", "empty-", {{"spec", {{"selector", Json::object()}}}});
  load("apps", "daemonsets", "none-", {{"metadata", Json::object()}});
  load("batch", "jobs", "bare-", {{"metadata", Json::object()}});
  load("batch", "cronjobs", "plain-", {{"spec", {{"schedule", "* * * * *"}}}});
  const std::string base = "/api/v1/namespaces/" + ns_;
  sent();

  // No pod list for a selector without a text: never every pod of the namespace.
  struct NoPods {
    const char* command;
    const char* name;
  } no_pods[] = {{"k8s_get_stateful_set", "odd-0"}, {"k8s_get_daemon_set", "empty-0"}, {"k8s_get_daemon_set", "none-0"}};
  for (const auto& c : no_pods) {
    auto detail = value(c.command, args(c.name));
    EXPECT_EQ(detail["pods"], Json::array()) << c.command;
    auto requests = sent();
    // The object and its events, and no third request for pods.
    ASSERT_EQ(requests.size(), 2u) << c.command;
    EXPECT_EQ(requests[1].rfind("GET " + base + "/events?", 0), 0u) << requests[1];
  }
  // A job without a selector lists the pods by its name.
  value("k8s_get_job", args("bare-0"));
  EXPECT_EQ(sent().back(), "GET " + base + "/pods?labelSelector=job-name=bare-0");

  struct Failing {
    const char* command;
    const char* name;
    std::string fault_path;
    // The log must then hold this many and the refused one. With the events refused that is 1 + 1
    // = 2: the object's GET and the events', and the pods were never asked for.
    std::size_t sent_before_it;  // requests answered before the refused one
  } failing[] = {
      {"k8s_get_stateful_set", "plain-0", base + "/events", 1},
      {"k8s_get_stateful_set", "plain-0", base + "/pods", 2},
      {"k8s_get_daemon_set", "empty-0", "/apis/apps/v1/namespaces/" + ns_ + "/daemonsets/empty-0", 0},
      {"k8s_get_job", "bare-0", base + "/events", 1},
      {"k8s_get_job", "bare-0", base + "/pods", 2},
      {"k8s_get_cron_job", "plain-0", base + "/events", 1},
      {"k8s_get_cron_job", "plain-0", "/apis/batch/v1/namespaces/" + ns_ + "/jobs", 2},
  };
  for (const auto& c : failing) {
    // The fault matches by path, without the query that the requests for events and pods carry. A
    // count of 1 means that it is used up by this row's request and does not reach the next row.
    control_call(control, "POST", "/faults", Json{{"method", "GET"}, {"path", c.fault_path}, {"status", 403}, {"count", 1}}.dump());
    auto failed = call(c.command, args(c.name));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value["type"], "KubeClientError") << c.command;
    EXPECT_EQ(failed.value["message"].get<std::string>().rfind("ApiError: injected fault: Forbidden (", 0), 0u) << failed.value.dump();
    auto requests = sent();
    EXPECT_EQ(requests.size(), c.sent_before_it + 1) << c.command << " " << c.fault_path;
  }
  // A missing object: nothing listed after its GET.
  for (const char* command : {"k8s_get_stateful_set", "k8s_get_daemon_set", "k8s_get_job", "k8s_get_cron_job"}) {
    auto failed = call(command, args("never"));
    EXPECT_EQ(failed.value["type"], "KubeClientError") << command;
    EXPECT_EQ(sent().size(), 1u) << command;
  }

  // One object that does not decode fails its list whole.
  load("apps", "replicasets", "broken-", {{"spec", {{"replicas", "three"}}}});
  auto broken = call("k8s_list_replica_sets", args());
  EXPECT_EQ(broken.value["type"], "KubeClientError");
  EXPECT_EQ(broken.value["message"].get<std::string>().rfind("Error deserializing response: ", 0), 0u) << broken.value.dump();
  // The cron job's jobs are read as they arrive and only its own are kept, yet one job of the namespace
  // that does not decode, owned or not, fails the detail whole: no detail from part of the list.
  load("batch", "jobs", "broken-", {{"spec", {{"completions", "three"}}}});
  // This job has no link to plain-0. It still lies in the namespace's one list of jobs, which the
  // cron job's detail has to read to the end.
  sent();
  auto no_detail = call("k8s_get_cron_job", args("plain-0"));
  EXPECT_FALSE(no_detail.ok);
  EXPECT_EQ(no_detail.value["type"], "KubeClientError");
  EXPECT_EQ(no_detail.value["message"].get<std::string>().rfind("Error deserializing response: ", 0), 0u) << no_detail.value.dump();
  EXPECT_EQ(sent().size(), 3u) << "the cron job, its events, the one list of jobs";
}

}  // namespace kube_workload_commands_cases
