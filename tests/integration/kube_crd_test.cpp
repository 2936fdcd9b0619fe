// Custom resource definitions and their objects, a user who may not list the
// definitions, and an aggregated group whose service is down, against the
// stand-in with kubectl applying and reading the same objects.
#include "kube_yaml_fixture.hpp"

#include "kube/yaml.hpp"
#include "util/rfc3339.hpp"

namespace kube_crd_cases {

using kube_yaml_test::YamlCommands;
using util::Json;

// Fixture for tests that define their own resource types. SetUp derives one API group from the
// test's namespace, define() creates definitions in it, and rows_of() picks that group's rows out
// of k8s_list_crds, so definitions made by other tests on the same server do not disturb the
// counts. What lives outside the namespace is noted in cluster_wide_ for TearDown to delete.
class CustomResources : public YamlCommands {
 protected:
  void SetUp() override {
    YamlCommands::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked again here before ns_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // With ns_ "t1" the group is "t1.example.com", and the definition of flanges is named
    // "flanges.t1.example.com".
    group_ = ns_ + ".example.com";
  }
  void TearDown() override {
    // Definitions belong to no namespace, so removing the test's namespace would leave them
    // behind. The result is not looked at, so a name the test has already deleted is no failure,
    // and --wait=false keeps a slow removal from holding up the test run.
    for (const auto& name : cluster_wide_) kubectl({"delete", name, "--wait=false"});
    YamlCommands::TearDown();
  }

  // A definition in this test's group; `versions` is its spec.versions in YAML flow form.
  void define(const std::string& plural, const std::string& kind, const std::string& scope,
              const std::string& versions = "[{name: v1, served: true, storage: true, schema: {openAPIV3Schema: "
                                                "{type: object, x-kubernetes-preserve-unknown-fields: true}}}]") {
    // The API server requires a definition's name to be plural.group. The singular is the plural
    // without its last letter ("axles" gives "axle"), so pass plurals formed with a plain s.
    kubectl_apply("apiVersion: apiextensions.k8s.io/v1\nkind: CustomResourceDefinition\nmetadata:\n  name: " + plural +
                  "." + group_ + "\nspec:\n  group: " + group_ + "\n  scope: " + scope + "\n  names:\n    plural: " +
                  plural + "\n    singular: " + plural.substr(0, plural.size() - 1) + "\n    kind: " + kind +
                  "\n  versions: " + versions + "\n");
    cluster_wide_.push_back("customresourcedefinition/" + plural + "." + group_);
  }
  // The rows of this test's group.
  Json rows_of(const std::string& cluster) {
    // Starting from an array makes "no rows" an empty array of size 0 rather than null. The
    // command's order is kept, which the tests rely on to check its sorting.
    Json mine = Json::array();
    for (const auto& row : ok("k8s_list_crds", {{"clusterId", cluster}}))
      if (row["group"] == group_) mine.push_back(row);
    return mine;
  }

  std::string group_;
  // Words in kubectl's type/name form, deleted in the order they were added.
  std::vector<std::string> cluster_wide_;
};

TEST_F(CustomResources, DefinitionsListedWithTheirServedVersions) {
  // The second version is defined but not served, so the row's versions must hold v1 alone.
  define("flanges", "Flange", "Namespaced",
         "[{name: v1, served: true, storage: true, schema: {openAPIV3Schema: {type: object, "
         "x-kubernetes-preserve-unknown-fields: true}}}, {name: v1beta1, served: false, storage: false, schema: "
         "{openAPIV3Schema: {type: object}}}]");
  // The kind is in lower case on purpose: ignoring case it would come first, but by bytes "a"
  // (0x61) sorts after "Z" (0x5A).
  define("apples", "apple", "Cluster");
  define("zebras", "Zebra", "Namespaced");
  // A definition whose type the server does not serve is left out.
  define("hiddens", "Hidden", "Namespaced",
         "[{name: v1, served: false, storage: true, schema: {openAPIV3Schema: {type: object}}}]");
  auto rows = rows_of(cluster_);
  // Four definitions were made and one is not served, which leaves three. The assertion stops the
  // test before rows[2] is read from a shorter list.
  ASSERT_EQ(rows.size(), 3u) << rows.dump();
  // By kind in byte order: upper case first.
  EXPECT_EQ(rows[0]["kind"], "Flange");
  EXPECT_EQ(rows[1]["kind"], "Zebra");
  EXPECT_EQ(rows[2]["kind"], "apple");
  auto flange = rows[0];
  auto created = kubectl_json({"get", "crd", "flanges." + group_})["metadata"]["creationTimestamp"].get<std::string>();
  // Comparing the dumps checks the order of the keys as well as their values. The verbs are copied
  // from the row itself, so this comparison says nothing about them; the loop below does.
  EXPECT_EQ(flange.dump(),
            Json({{"name", "flanges." + group_}, {"group", group_}, {"kind", "Flange"}, {"plural", "flanges"},
                  {"scope", "Namespaced"}, {"versions", {"v1"}}, {"storageVersion", "v1"},
                  {"apiVersion", group_ + "/v1"}, {"verbs", flange["verbs"]},
                  {"createdAt", util::format_rfc3339_utc(*util::parse_rfc3339(created))}})
                .dump());
  // A date and time such as "2024-05-01T10:00:00" takes 19 characters, so what follows must be the
  // offset alone, with no fraction and no "Z".
  EXPECT_EQ(flange["createdAt"].get<std::string>().substr(19), "+00:00");
  for (const char* verb : {"get", "list", "delete", "patch"})
    EXPECT_NE(std::find(flange["verbs"].begin(), flange["verbs"].end(), verb), flange["verbs"].end()) << verb;
  EXPECT_EQ(rows[2]["scope"], "Cluster");
}

TEST_F(CustomResources, InstancesListedViewedAppliedAndDeleted) {
  define("sprockets", "Sprocket", "Namespaced");
  define("luminaires", "Luminaire", "Cluster");
  auto api_version = group_ + "/v1";
  // The definition has to exist before its objects. The tag is quoted so that YAML reads it as the
  // text 1.20 and not as the number 1.2.
  kubectl_apply("apiVersion: " + api_version + "\nkind: Sprocket\nmetadata:\n  name: one\nspec:\n  size: 3\n  tag: \"1.20\"\n");
  kubectl_apply("apiVersion: " + api_version + "\nkind: Luminaire\nmetadata:\n  name: " + ns_ + "-lamp\nspec: {on: true}\n");
  // Noted for TearDown in case the test stops before it deletes the lamp itself.
  cluster_wide_.push_back("luminaires." + group_ + "/" + ns_ + "-lamp");

  auto listed = ok("k8s_list_resources_by_type",
                   {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "sprockets"}, {"apiVersion", api_version}});
  EXPECT_EQ(listed, Json::parse(R"([{"name":"one","namespace":")" + ns_ + R"("}])"));
  // A namespace is passed although the type has none: the object is still found, and its row
  // carries a null namespace.
  auto cluster_wide = ok("k8s_list_resources_by_type", {{"clusterId", cluster_}, {"namespace", ns_},
                                                        {"resourceType", "luminaires"}, {"apiVersion", api_version}});
  EXPECT_EQ(cluster_wide, Json::parse(R"([{"name":")" + ns_ + R"(-lamp","namespace":null}])"));

  // View, change and apply: spec.size changes, the tag stays a text.
  auto text = ok("k8s_get_resource_yaml", {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "sprockets"},
                                           {"apiVersion", api_version}, {"name", "one"}})
                  .get<std::string>();
  // The quotes must survive in the text, or applying it again would turn the tag into a number.
  EXPECT_NE(text.find("  tag: \"1.20\"\n"), std::string::npos) << text;
  auto edited = text;
  // The 7 is the length of "size: 3". If the text does not hold it, replace throws and the test
  // fails here instead of applying an unchanged object.
  edited.replace(edited.find("size: 3"), 7, "size: 4");
  auto before = kubectl_json({"get", "sprocket." + group_, "one"})["metadata"]["resourceVersion"];
  // kubectl's client-side apply owns spec.size (an Update manager): taking it needs force.
  auto conflict = ok("k8s_apply_resource_yaml", {{"clusterId", cluster_}, {"yamlContent", edited}});
  // A conflict is an ordinary answer of the command, so it is read through ok() and not refused().
  // Just .spec.size is named, because the tag is sent with the value it already has.
  EXPECT_EQ(conflict["message"], "Apply failed with 1 conflict: conflict with \"kubectl-client-side-apply\" using " +
                                     api_version + ": .spec.size");
  auto applied = ok("k8s_apply_resource_yaml", {{"clusterId", cluster_}, {"yamlContent", edited}, {"force", true}});
  ASSERT_EQ(applied["success"], true) << applied.dump();
  auto after = kubectl_json({"get", "sprocket." + group_, "one"});
  EXPECT_EQ(after["spec"]["size"], 4);
  EXPECT_EQ(after["spec"]["tag"], "1.20");
  // The version in the answer must be the one kubectl reads afterwards, and it must differ from
  // the one before, which shows that the object was really written.
  EXPECT_EQ(applied["resourceVersion"], after["metadata"]["resourceVersion"]);
  EXPECT_NE(applied["resourceVersion"], before);

  // A namespaced custom type needs the namespace to delete; a cluster-wide one ignores it.
  auto del = [&](Json ns, std::string type, std::string name) {
    // The namespace is a Json so that null can be passed, and call() is used because one of the
    // deletions below must be refused.
    return call("k8s_delete_resource", {{"clusterId", cluster_}, {"namespace", ns}, {"resourceType", type},
                                         {"apiVersion", api_version}, {"name", name}});
  };
  EXPECT_EQ(del(nullptr, "sprockets", "one").value.dump(), Json({{"type", "Error"}, {"message", "Missing namespace"}}).dump());
  EXPECT_TRUE(del(ns_, "luminaires", ns_ + "-lamp").ok);
  EXPECT_EQ(kubectl({"get", "luminaire." + group_, ns_ + "-lamp"}).code, 1);
  // With a finalizer set, a delete only marks the object. Without it the object would vanish at
  // once, and the marked state checked below could not be seen.
  ASSERT_EQ(kubectl({"patch", "sprocket." + group_, "one", "--type=merge", "-p", R"({"metadata":{"finalizers":["example.com/hold"]}})"})
                .code,
            0);
  // The command succeeds once the server has accepted the delete; it does not wait for the object
  // to go.
  EXPECT_TRUE(del(ns_, "sprockets", "one").ok);
  EXPECT_TRUE(kubectl_json({"get", "sprocket." + group_, "one"})["metadata"].contains("deletionTimestamp"));
  // In a merge patch null removes the key. With the last finalizer gone the server drops the
  // marked object, so the list that follows is empty.
  ASSERT_EQ(kubectl({"patch", "sprocket." + group_, "one", "--type=merge", "-p", R"({"metadata":{"finalizers":null}})"}).code, 0);
  EXPECT_EQ(ok("k8s_list_resources_by_type",
               {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "sprockets"}, {"apiVersion", api_version}}),
            Json::array());
}

TEST_F(CustomResources, ForbiddenDefinitionsListFallsBackToDiscovery) {
  define("gears", "Gear", "Namespaced");
  define("axles", "Axle", "Cluster");
  // First shows that this user really is refused the definitions; otherwise the rows below could
  // come from the ordinary listing and prove nothing about discovery.
  auto refusal = kubectl({"get", "crd"}, "", "twk-stand-no-crds");
  EXPECT_NE(refusal.err.find("cannot list resource \"customresourcedefinitions\" in API group \"apiextensions.k8s.io\""),
            std::string::npos)
      << refusal.err;
  // A second connection beside cluster_, so both users' views of the same two types can be
  // compared at the end.
  auto limited = connect("twk-stand-no-crds");
  auto rows = rows_of(limited);
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  // Discovery tells neither the storage version nor the creation time, so both are null. The name
  // is still plural.group, as in the full listing.
  EXPECT_EQ(rows[0].dump(), Json({{"name", "axles." + group_}, {"group", group_}, {"kind", "Axle"}, {"plural", "axles"},
                                  {"scope", "Cluster"}, {"versions", {"v1"}}, {"storageVersion", nullptr},
                                  {"apiVersion", group_ + "/v1"}, {"verbs", rows[0]["verbs"]}, {"createdAt", nullptr}})
                                .dump());
  EXPECT_EQ(rows[1]["kind"], "Gear");
  EXPECT_EQ(rows[1]["scope"], "Namespaced");
  // Discovery also reports the server's own groups, so every row is checked here, not just those
  // of this test's group.
  for (const auto& row : ok("k8s_list_crds", {{"clusterId", limited}}))
    EXPECT_TRUE(!commands::k8s::builtin_api_group(row["group"].get<std::string>())) << row.dump();
  // The types are the admin's, by their names.
  auto full = rows_of(cluster_);
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0]["name"], rows[0]["name"]);
  EXPECT_EQ(full[1]["plural"], rows[1]["plural"]);
}

// A cluster of this test's own, made by the k3d stand-in: an aggregated API
// that is down shows in every discovery on its server, which would disturb
// the tests beside this one on the shared server.
class AggregatedApiDown : public CustomResources {
 protected:
  void SetUp() override {
    auto k3d = engine_test::env("TARNOWICK_TEST_K3D");
    // k3d_ is set only after this check. TearDown runs even for a skipped test and takes an empty
    // k3d_ to mean that nothing was made.
    if (!k3d || !engine_test::env("TARNOWICK_KUBE_STANDIN"))
      GTEST_SKIP() << "TARNOWICK_TEST_K3D is not set: start the peers (scripts/peers/start) and source DIR/env";
    k3d_ = *k3d;
    // The process id keeps runs side by side apart: process 4711 makes "yaml-down-4711", whose
    // context is "k3d-yaml-down-4711".
    name_ = "yaml-down-" + std::to_string(::getpid());
    state_ = std::filesystem::temp_directory_path() / name_;
    std::filesystem::create_directories(state_);
    auto made = k3d_run({"cluster", "create", name_, "--agents", "0"});
    ASSERT_TRUE(made.succeeded()) << made.err;
    kubeconfig_ = (state_ / "kubeconfig").string();
    context_ = "k3d-" + name_;
    open_cluster();
    if (HasFatalFailure()) return;
    group_ = ns_ + ".example.com";
  }
  void TearDown() override {
    if (k3d_.empty()) return;
    // Deleting the cluster takes its objects with it, so cluster_wide_ is not walked and the base
    // TearDown is not called.
    k3d_run({"cluster", "delete", name_});
    // With an error code, a directory that cannot be removed does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(state_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  platform::ProcessResult k3d_run(std::vector<std::string> args) {
    platform::ProcessSpec spec{.program = k3d_, .args = std::move(args)};
    // Both paths lie under state_, so the user's own kubeconfig is left alone and removing state_
    // clears everything.
    spec.env = {{"KUBECONFIG", (state_ / "kubeconfig").string()}, {"TARNOWICK_K3D_STANDIN_DIR", (state_ / "k3d").string()}};
    return engine_test::run(platform::run_process(std::move(spec), std::chrono::milliseconds(120'000)));
  }
  std::string k3d_, name_;
  std::filesystem::path state_;
};

// One aggregated API down (its service has no endpoints) leaves every other
// type usable; a type of that group reports the group's error.
TEST_F(AggregatedApiDown, LeavesTheRestUsable) {
  std::string broken = "metrics." + group_;
  // The service has no selector and no pod backs it, so it gets no endpoints and the API
  // registered on it below cannot answer.
  kubectl_apply("apiVersion: v1\nkind: Service\nmetadata:\n  name: metrics-server\nspec:\n  ports: [{port: 443}]\n");
  kubectl_apply("apiVersion: apiregistration.k8s.io/v1\nkind: APIService\nmetadata:\n  name: v1beta1." + broken +
                "\nspec:\n  group: " + broken + "\n  version: v1beta1\n  groupPriorityMinimum: 100\n"
                "  versionPriority: 100\n  service: {namespace: " + ns_ + ", name: metrics-server}\n");
  cluster_wide_.push_back("apiservice/v1beta1." + broken);
  define("bolts", "Bolt", "Namespaced");

  // Makes sure the group is really down before testing what still works beside it.
  auto raw = kubectl({"get", "--raw", "/apis/" + broken + "/v1beta1"});
  EXPECT_NE(raw.code, 0);
  EXPECT_NE(raw.err.find("the server is currently unable to handle the request"), std::string::npos) << raw.err;

  auto types = ok("k8s_list_api_resources", {{"clusterId", cluster_}});
  bool bolts = false;
  for (const auto& t : types) {
    // The broken group adds no types to the list, yet it must not make the whole listing fail:
    // bolts, from a healthy group, still has to appear.
    EXPECT_NE(t["group"], broken);
    bolts = bolts || t["name"] == "bolts";
  }
  EXPECT_TRUE(bolts);
  EXPECT_EQ(rows_of(cluster_).size(), 1u);
  auto cm = "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: alive\n  namespace: " + ns_ + "\ndata: {a: b}\n";
  EXPECT_EQ(ok("k8s_apply_resource_yaml", {{"clusterId", cluster_}, {"yamlContent", cm}})["success"], true);
  EXPECT_TRUE(ok("k8s_get_resource_yaml", {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "configmaps"},
                                            {"apiVersion", "v1"}, {"name", "alive"}})
                  .is_string());
  EXPECT_TRUE(call("k8s_delete_resource", {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "configmaps"},
                                            {"apiVersion", "v1"}, {"name", "alive"}})
                  .ok);
  // Asking for a type of the broken group by its API version must give that group's 503, not an
  // empty list or a missing type.
  auto in_broken = refused("k8s_list_resources_by_type", {{"clusterId", cluster_}, {"resourceType", "nodes"},
                                                          {"apiVersion", broken + "/v1beta1"}});
  EXPECT_EQ(in_broken.dump(),
            Json({{"type", "KubeClientError"}, {"message", "ApiError: service unavailable: Unknown (HTTP 503)"}}).dump());
  auto apply_broken = refused("k8s_apply_resource_yaml",
                              {{"clusterId", cluster_},
                               {"yamlContent", "apiVersion: " + broken + "/v1beta1\nkind: NodeMetrics\nmetadata: {name: x}\n"}});
  EXPECT_EQ(apply_broken["type"], "KubeClientError");
}

}  // namespace kube_crd_cases
