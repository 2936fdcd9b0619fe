// Types, objects by type, YAML view and apply against the stand-in, with
// kubectl reading and changing the same objects.
#include "kube_yaml_fixture.hpp"

#include "kube/yaml.hpp"

#include <set>

namespace kube_yaml_cases {

using kube_yaml_test::YamlCommands;
using util::Json;

// A value's text with every object's keys in byte order: equal values, whatever the order of their members.
std::string sorted(const Json& v) { return util::dump_json_sorted(v); }

// Builds the text by plain joining: `data_yaml` goes in as it stands, so each of its lines must
// bring its own two-space indent and newline. With one entry the text is exactly seven lines long,
// which the two-document case of the refusal test counts on.
std::string configmap(const std::string& ns, const std::string& name, const std::string& data_yaml) {
  return "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: " + name + "\n  namespace: " + ns + "\ndata:\n" + data_yaml;
}

// Compares the command's type list with kubectl's as plain names, then checks the order of the
// answer and one entry in full. Events are dropped from kubectl's side only, so the command must
// not list them.
TEST_F(YamlCommands, TypesAreKubectlsReadableTypesLessEvents) {
  auto types = ok("k8s_list_api_resources", {{"clusterId", cluster_}});
  ASSERT_TRUE(types.is_array());
  auto listed = kubectl({"api-resources", "--verbs=get,list", "--no-headers", "-o", "name"});
  // Tests beside this one add custom types and a broken aggregated group for a while: kubectl then
  // lists the rest and says which group it could not read; only the built-in groups are compared.
  ASSERT_TRUE(listed.code == 0 || listed.err.find("unable to retrieve the complete list") != std::string::npos)
      << listed.err;
  // Used on both lists, because a custom type may come or go between the two calls. The dots on
  // both sides matter: "widgets.demo.example.com" is left out, "deployments.apps" stays.
  auto custom = [](const std::string& name) { return name.find(".example.") != std::string::npos; };
  // Multisets, so that a type the command lists twice fails the comparison instead of vanishing
  // into one entry.
  std::multiset<std::string> theirs, ours;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line != "events" && line != "events.events.k8s.io" && !custom(line)) theirs.insert(line);
  for (const auto& t : types) {
    std::string group = t["group"];
    // Builds the name as `-o name` prints it: "deployments" in group "apps" gives
    // "deployments.apps", while "pods" in the core group, whose group is empty, stays "pods".
    std::string name = t["name"].get<std::string>() + (group.empty() ? "" : "." + group);
    if (!custom(name)) ours.insert(name);
  }
  EXPECT_EQ(ours, theirs);

  // The core group first, by kind; then each group in byte order, by kind.
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& t : types) order.emplace_back(t["group"], t["kind"]);
  // Pairs compare by group and then by kind, and the empty group sorts before others, so one check
  // covers both the place of the core group and the order inside each group.
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.front().first, "");
  for (const auto& t : types) {
    if (t["name"] != "deployments") continue;
    // Comparing the dumped text checks the order of the members as well as their values. The verbs
    // are copied from the answer itself, since the full set is not the point here; the next check
    // asks only for "patch".
    EXPECT_EQ(t.dump(), Json({{"name", "deployments"}, {"kind", "Deployment"}, {"apiVersion", "apps/v1"},
                              {"namespaced", true}, {"group", "apps"}, {"verbs", t["verbs"]}})
                            .dump());
    EXPECT_NE(std::find(t["verbs"].begin(), t["verbs"].end(), "patch"), t["verbs"].end());
  }
}

// A type is found by its plural name, case included, together with the exact apiVersion. Neither
// the kind "Deployment" nor the singular "deployment" will do, and the core group is written "v1",
// not "core/v1". Events can be listed here although the type list leaves them out.
TEST_F(YamlCommands, TypesResolveInExactlyTheirGroupVersion) {
  struct Case {
    std::string type, api_version;
    std::string error;  // empty: the list comes back
  } cases[] = {
      {"deployments", "apps/v1", ""},
      {"Deployment", "apps/v1", "Resource type 'Deployment' not found"},
      {"deployment", "apps/v1", "Resource type 'deployment' not found"},
      {"pods", "v1", ""},
      {"pods", "core/v1", "Resource type 'pods' not found"},
      {"deployments", "apps/v1beta1", "Resource type 'deployments' not found"},
      {"events", "v1", ""},
      {"widgets", "nowhere.example/v1", "Resource type 'widgets' not found"},
  };
  for (const auto& c : cases) {
    auto a = call("k8s_list_resources_by_type",
                  {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", c.type}, {"apiVersion", c.api_version}});
    if (c.error.empty()) {
      // Only the shape is checked, as a new namespace may well hold no objects of the type: an
      // empty array passes.
      EXPECT_TRUE(a.ok && a.value.is_array()) << c.type << " " << a.value.dump();
    } else {
      EXPECT_EQ(a.value.dump(), Json({{"type", "Error"}, {"message", c.error}}).dump()) << c.type;
    }
  }
  // An id that was never connected has an error type of its own, with the bare id as the message,
  // so a caller can tell it from an unknown resource type.
  EXPECT_EQ(refused("k8s_list_resources_by_type", {{"clusterId", "nope"}, {"resourceType", "pods"}, {"apiVersion", "v1"}})
                .dump(),
            Json({{"type", "ClusterNotFound"}, {"message", "nope"}}).dump());
}

TEST_F(YamlCommands, ObjectsOfATypeByScope) {
  for (const char* name : {"b", "a"}) kubectl_apply(configmap(ns_, name, "  k: v\n"));
  auto here = ok("k8s_list_resources_by_type",
                 {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "configmaps"}, {"apiVersion", "v1"}});
  std::vector<std::string> names;
  for (const auto& r : here) {
    EXPECT_EQ(r["namespace"], ns_);
    names.push_back(r["name"]);
  }
  // Looks for the two names instead of comparing the whole list, so another config map in the
  // namespace does not fail the test.
  for (const char* name : {"a", "b"}) EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  // Every namespace's, each with its namespace; the keys in their order.
  auto everywhere = ok("k8s_list_resources_by_type",
                       {{"clusterId", cluster_}, {"namespace", nullptr}, {"resourceType", "configmaps"}, {"apiVersion", "v1"}});
  // The server is shared with other tests, so only this namespace's two objects are counted, not
  // the size of the list.
  std::size_t ours = 0;
  for (const auto& r : everywhere) {
    EXPECT_TRUE(r["namespace"].is_string()) << r.dump();
    if (r["namespace"] == ns_ && (r["name"] == "a" || r["name"] == "b")) ++ours;
  }
  EXPECT_EQ(ours, 2u);
  // The first eight characters, `{"name":`, show that "name" is the first member of an entry.
  EXPECT_EQ(everywhere[0].dump().substr(0, 8), "{\"name\":");
  // A cluster-wide type ignores the namespace and has none.
  auto cluster_wide = ok("k8s_list_resources_by_type",
                         {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "namespaces"}, {"apiVersion", "v1"}});
  bool found = false;
  for (const auto& r : cluster_wide) {
    // The namespace is present as null for a cluster-wide object, even though the call named one.
    EXPECT_TRUE(r["namespace"].is_null());
    found = found || r["name"] == ns_;
  }
  EXPECT_TRUE(found);
  // A type without objects in the namespace answers with an empty array, not with null or an
  // error.
  EXPECT_EQ(ok("k8s_list_resources_by_type",
               {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "secrets"}, {"apiVersion", "v1"}}),
            Json::array());
}

TEST_F(YamlCommands, ViewLeavesOutWhatTheServerOwns) {
  // The manifest names no namespace; the fixture's `-n` puts the object into this test's one.
  kubectl_apply("apiVersion: apps/v1\nkind: Deployment\nmetadata:\n  name: web\n  annotations: {note: kept}\nspec:\n"
                "  replicas: 2\n  selector: {matchLabels: {app: web}}\n  template:\n    metadata: {labels: {app: web}}\n"
                "    spec: {containers: [{name: web, image: nginx}]}\n");
  auto text = ok("k8s_get_resource_yaml", {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "deployments"},
                                           {"apiVersion", "apps/v1"}, {"name", "web"}});
  ASSERT_TRUE(text.is_string());
  std::string yaml = text;
  // These 28 characters pin apiVersion and kind as the first two lines. The comparison further
  // down sorts the keys and so could not notice another order.
  EXPECT_EQ(yaml.substr(0, 28), "apiVersion: apps/v1\nkind: De");
  auto shown = kube::read_yaml_document(yaml);
  // What kubectl sees, less the server's fields, is what the text holds.
  auto theirs = kubectl_json({"get", "deployment", "web", "--show-managed-fields"});
  // Proves that the server did fill in these fields before they are erased below; otherwise the
  // comparison would not show that the view removes them. kubectl hides managedFields unless
  // asked, hence the flag above.
  EXPECT_TRUE(theirs.contains("status"));
  EXPECT_TRUE(theirs["metadata"].contains("managedFields"));
  theirs.erase("status");
  // creationTimestamp is not among the erased keys, so the view has to keep it to match.
  for (const char* k : {"managedFields", "uid", "resourceVersion", "generation", "selfLink"}) theirs["metadata"].erase(k);
  EXPECT_EQ(sorted(shown), sorted(theirs));
  EXPECT_EQ(shown["metadata"]["annotations"]["note"], "kept");
  EXPECT_TRUE(shown["metadata"].contains("creationTimestamp"));

  // A cluster-wide type with a namespace given: the namespace plays no part.
  auto role = ok("k8s_get_resource_yaml", {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "namespaces"},
                                           {"apiVersion", "v1"}, {"name", ns_}});
  EXPECT_EQ(kube::read_yaml_document(role.get<std::string>())["metadata"]["name"], ns_);

  // The path has been read before in this test, so the count is taken just ahead of the refused
  // call. An unchanged count afterwards shows that the missing namespace was noticed without
  // asking the server for the object.
  auto gets_before = requests("GET", ns_ + "/deployments/web");
  auto no_namespace = refused("k8s_get_resource_yaml", {{"clusterId", cluster_}, {"resourceType", "deployments"},
                                                        {"apiVersion", "apps/v1"}, {"name", "web"}});
  EXPECT_EQ(no_namespace.dump(), Json({{"type", "Error"}, {"message", "Missing metadata.namespace"}}).dump());
  EXPECT_EQ(requests("GET", ns_ + "/deployments/web"), gets_before);
  auto missing = refused("k8s_get_resource_yaml", {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "deployments"},
                                                   {"apiVersion", "apps/v1"}, {"name", "gone"}});
  // What the server refuses comes back as "KubeClientError" with the server's wording, while the
  // missing namespace above was a plain "Error".
  EXPECT_EQ(missing["type"], "KubeClientError");
  EXPECT_NE(missing["message"].get<std::string>().find("deployments.apps \"gone\" not found"), std::string::npos)
      << missing.dump();
}

// Texts that other readers take for numbers, booleans or nulls stay texts
// through a view and an apply of it unchanged.
TEST_F(YamlCommands, ConfigMapTextsSurviveViewAndApply) {
  // Some keys are as awkward as the values: "yes", "on" and "null" must stay texts as keys too.
  // Among the values, "0755" could turn into an octal number and "12:30" into a base-60 one.
  Json data = {{"port", "8080"}, {"flag", "true"}, {"yes", "yes"}, {"mode", "0755"}, {"exp", "1e3"}, {"empty", ""},
               {"tilde", "~"}, {"lines", "a\nb\n"}, {"on", "on"}, {"hex", "0x1F"}, {"inf", ".inf"},
               {"time", "12:30"}, {"version", "1.20"}, {"null", "null"}, {"spaced", " x "}, {"quote", "\"q\""}};
  Json object = {{"apiVersion", "v1"}, {"kind", "ConfigMap"}, {"metadata", {{"name", "texts"}, {"namespace", ns_}}},
                 {"data", data}};
  // JSON is also valid YAML, so kubectl can take the dump as a manifest. Its strings are quoted
  // throughout, which puts the exact texts on the server without using the YAML writer under test.
  kubectl_apply(util::dump_json(object));
  auto text = ok("k8s_get_resource_yaml", {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceType", "configmaps"},
                                           {"apiVersion", "v1"}, {"name", "texts"}})
                  .get<std::string>();
  // Without the quotes 8080 would read back as a number, which a ConfigMap's data does not accept.
  EXPECT_NE(text.find("  port: \"8080\"\n"), std::string::npos) << text;
  // A plain `|` block keeps one final newline, so these two lines read back as exactly "a\nb\n".
  EXPECT_NE(text.find("  lines: |\n    a\n    b\n"), std::string::npos) << text;
  // kubectl reads our text to the same data.
  auto dry = kubectl_json({"create", "--dry-run=client", "-f", "-"}, text);
  EXPECT_EQ(sorted(dry["data"]), sorted(data));

  auto before = kubectl_json({"get", "configmap", "texts"});
  auto applied = ok("k8s_apply_resource_yaml", {{"clusterId", cluster_}, {"yamlContent", text}});
  // No force is needed although kubectl made the object: a server-side apply conflicts only over
  // fields whose value it would change, and the viewed text changes none.
  EXPECT_EQ(applied["success"], true) << applied.dump();
  auto after = kubectl_json({"get", "configmap", "texts"});
  EXPECT_EQ(sorted(after["data"]), sorted(data));
  // The same uid means the object was updated in place, not deleted and made again.
  EXPECT_EQ(after["metadata"]["uid"], before["metadata"]["uid"]);
}

// The reader gives the JSON kubectl makes of the same text.
TEST_F(YamlCommands, ReaderReadsAsKubectlDoes) {
  // Each entry is a fragment to be placed under `spec`. They cover words and numbers that YAML
  // versions read differently, keys that are not strings, the edges of 64-bit integers, block
  // texts, and anchors. In the merge case `m` takes x: 1 from `b` but keeps its own y: 3.
  const char* values[] = {
      "v: yes",        "v: y",          "v: Off",        "v: 0755",       "v: 0o17",          "v: 0x1F",
      "v: -0x1F",      "v: 0b101",      "v: 1_000",      "v: 08",         "v: 1e3",           "v: 1.20",
      "v: .5",         "v: +.5",        "v: 12:30",      "v: 2024-01-02", "v: ~",             "v: ''",
      "v:",            "v: !!str 5",    "v: !!float 1",  "yes: 1",        "1: a",             "1.5: a",
      "1e6: a",        "v: 1e400",      "v: 9223372036854775808",         "v: -9223372036854775808",
      "v: |\n  a\n   b\n",              "v: >\n  a\n  b\n\n  c\n",        "v: \"\\t\\u00e9\\x41\"",
      "b: &b {x: 1, y: 2}\nm:\n  <<: *b\n  y: 3",                       "l: &l [a, b]\nc: *l",
      "v: [1, 'two', {three: 3}]",      "\"quoted key\": v",              "v: 'it''s'",
  };
  for (const char* v : values) {
    std::string text = "apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: reader\nspec:\n";
    std::istringstream lines(v);
    // Every line gets the same two extra spaces, so a fragment of several lines keeps its inner
    // layout: the block with "  a" and "   b" still reads as "a\n b\n".
    for (std::string line; std::getline(lines, line);) text += "  " + line + "\n";
    // A ConfigMap has no `spec`, so validation is turned off to let the fragment through. The
    // client dry run prints what kubectl read and creates nothing.
    auto r = kubectl({"create", "--dry-run=client", "--validate=false", "-o", "json", "-f", "-"}, text);
    ASSERT_EQ(r.code, 0) << v << "\n" << r.err;
    auto theirs = util::parse_json(r.out)["spec"];
    auto ours = kube::read_yaml_document(text)["spec"];
    // Sorting removes the order of members from the comparison, and parsing again compares values
    // instead of texts.
    EXPECT_EQ(util::parse_json(sorted(ours)), util::parse_json(sorted(theirs)))
        << v << "\nours:   " << ours.dump() << "\ntheirs: " << theirs.dump();
  }
}

// The steps share the object "settings" and build on each other: who owns `data.a`, and its value,
// carry over from one apply to the next, so their order matters.
TEST_F(YamlCommands, ApplyOutcomes) {
  // Goes through `ok`, so a conflict or a refusal by the server must still arrive as a successful
  // call whose result says success: false. Without a value, `force` is left out of the arguments
  // altogether, which is a different case from sending false.
  auto apply = [&](const std::string& text, std::optional<bool> force = std::nullopt) {
    Json args = {{"clusterId", cluster_}, {"yamlContent", text}};
    if (force) args["force"] = *force;
    return ok("k8s_apply_resource_yaml", args);
  };
  // A new object is created, a changed one changed; both give the object's new resourceVersion.
  auto created = apply(configmap(ns_, "settings", "  a: x\n"));
  auto live = kubectl_json({"get", "configmap", "settings", "--show-managed-fields"});
  EXPECT_EQ(created.dump(), Json({{"success", true}, {"conflict", false}, {"message", "Applied successfully"},
                                  {"resourceVersion", live["metadata"]["resourceVersion"]}})
                                .dump());
  // The name under which applies own their fields. Ownership is what the conflict below turns on.
  EXPECT_EQ(live["metadata"]["managedFields"][0]["manager"], "tarnowick");
  auto changed = apply(configmap(ns_, "settings", "  a: changed\n"));
  EXPECT_EQ(changed["success"], true) << changed.dump();
  EXPECT_NE(changed["resourceVersion"], created["resourceVersion"]);

  // Another manager's field: a conflict with the server's own message; forcing wins.
  auto other = kubectl({"apply", "--server-side", "--field-manager=other", "--force-conflicts", "-f", "-"},
                       configmap(ns_, "settings", "  a: theirs\n"));
  ASSERT_EQ(other.code, 0) << other.err;
  // "other" has just taken `data.a` with the value "theirs"; asking for "mine" without force would
  // change a field it owns.
  auto conflict = apply(configmap(ns_, "settings", "  a: mine\n"));
  EXPECT_EQ(conflict.dump(), Json({{"success", false}, {"conflict", true},
                                   {"message", "Apply failed with 1 conflict: conflict with \"other\" using v1: .data.a"},
                                   {"resourceVersion", nullptr}})
                                 .dump());
  // The refused apply must have left the object as it was.
  EXPECT_EQ(kubectl_json({"get", "configmap", "settings"})["data"]["a"], "theirs");
  auto forced = apply(configmap(ns_, "settings", "  a: mine\n"), true);
  EXPECT_EQ(forced["success"], true) << forced.dump();
  EXPECT_EQ(kubectl_json({"get", "configmap", "settings"})["data"]["a"], "mine");
  // Forcing made the field ours again, so the same text now passes with force explicitly false.
  EXPECT_EQ(apply(configmap(ns_, "settings", "  a: mine\n"), false)["success"], true);

  // A stale resourceVersion is a conflict too.
  auto stale = apply("apiVersion: v1\nkind: ConfigMap\nmetadata:\n  name: settings\n  namespace: " + ns_ +
                     "\n  resourceVersion: \"1\"\ndata:\n  a: z\n");
  // A resourceVersion in the document is a precondition: "1" does not match the live object, so
  // the server refuses even though we own `data.a`.
  EXPECT_EQ(stale["conflict"], true) << stale.dump();
  EXPECT_EQ(stale["success"], false);

  // The server's refusal of a field: a result with the client's text, not an error.
  auto invalid = apply(configmap(ns_, "Bad_Name", "  a: x\n"));
  // Capitals and underscores are not allowed in the name. The conflict flag stays false, so a
  // caller does not take this for something that forcing could solve.
  EXPECT_EQ(invalid["success"], false);
  EXPECT_EQ(invalid["conflict"], false);
  EXPECT_NE(invalid["message"].get<std::string>().find("ApiError: ConfigMap \"Bad_Name\" is invalid"), std::string::npos)
      << invalid.dump();

  // Cluster-wide kinds go to the cluster-wide path whatever namespace the document names.
  auto role = apply("apiVersion: rbac.authorization.k8s.io/v1\nkind: ClusterRole\nmetadata:\n  name: " + ns_ +
                    "-role\n  namespace: " + ns_ + "\nrules: []\n");
  EXPECT_EQ(role["success"], true) << role.dump();
  EXPECT_EQ(kubectl({"get", "clusterrole", ns_ + "-role"}).code, 0);
  // Deleting the namespace in TearDown does not remove a cluster-wide object, so the test deletes
  // it itself. The namespace in its name keeps it apart from other tests' roles.
  kubectl({"delete", "clusterrole", ns_ + "-role"});
}

// The cases also fix which fault is reported first: a text lacking both apiVersion and kind is
// told about apiVersion. A value of the wrong type counts as missing, as with apiVersion 1 or the
// name 5.
TEST_F(YamlCommands, DocumentsRefusedBeforeAnythingIsSent) {
  struct Case {
    std::string text;
    std::string message;  // exact, or the start of the reader's message
  } cases[] = {
      {"", "yaml: the text holds no document"},
      {"# only a comment\n", "yaml: the text holds no document"},
      {configmap(ns_, "one", "  a: x\n") + "---\n" + configmap(ns_, "two", "  a: x\n"),
       "yaml: line 8, column 1: the text holds more than one document"},
      {"- apiVersion: v1\n", "Missing apiVersion"},
      {"just text\n", "Missing apiVersion"},
      {"apiVersion: 1\nkind: ConfigMap\nmetadata: {name: x}\n", "Missing apiVersion"},
      {"metadata: {name: x}\n", "Missing apiVersion"},
      {"apiVersion: v1\nmetadata: {name: x}\n", "Missing kind"},
      {"apiVersion: v1\nkind: ConfigMap\nmetadata: {name: 5}\n", "Missing metadata.name"},
      {"apiVersion: v1\nkind: configmap\nmetadata: {name: x, namespace: " + ns_ + "}\n", "Resource kind 'configmap' not found"},
      {"apiVersion: v1\nkind: ConfigMap\nmetadata: {name: one}\n", "Missing metadata.namespace"},
      {"apiVersion: v1\nkind: ConfigMap\nmetadata: {name: one, namespace: " + ns_ + "}\ndata: {a: &a [*a]}\n",
       "yaml: line 4, column 15: anchor 'a' value contains itself"},
      {"apiVersion: v1\nkind: ConfigMap\nmetadata: {name: one}\ndata: \xff\n", "yaml: line 4: invalid UTF-8"},
  };
  for (const auto& c : cases) {
    auto a = refused("k8s_apply_resource_yaml", {{"clusterId", cluster_}, {"yamlContent", c.text}});
    EXPECT_EQ(a["type"], "Error") << c.text;
    EXPECT_EQ(a["message"], c.message) << c.text;
  }
  // An apply is sent as a PATCH, so none may be logged for this namespace. The kubectl check after
  // it shows that the first half of the two-document text was not created either.
  EXPECT_EQ(requests("PATCH", ns_), 0u);
  EXPECT_EQ(kubectl({"get", "configmap", "one"}).code, 1);
}

TEST_F(YamlCommands, DeletionOfAnyType) {
  kubectl_apply(configmap(ns_, "victim", "  k: v\n"));
  // Takes the namespace as Json so that null can be passed, and returns the whole answer because
  // some calls must fail and others succeed.
  auto del = [&](Json ns, std::string type, std::string version, std::string name) {
    return call("k8s_delete_resource", {{"clusterId", cluster_}, {"namespace", ns}, {"resourceType", type},
                                         {"apiVersion", version}, {"name", name}});
  };
  auto no_namespace = del(nullptr, "configmaps", "v1", "victim");
  EXPECT_EQ(no_namespace.value.dump(), Json({{"type", "Error"}, {"message", "Missing namespace"}}).dump());
  EXPECT_EQ(del(ns_, "ConfigMap", "v1", "victim").value.dump(),
            Json({{"type", "Error"}, {"message", "Resource type 'ConfigMap' not found"}}).dump());
  // Both refusals came before a DELETE was sent. This has to be checked here, as the successful
  // deletion further down requests the same path.
  EXPECT_EQ(requests("DELETE", ns_ + "/configmaps/victim"), 0u);
  // A name holding "/" or ".." reaches no other object.
  for (const char* name : {"x/../victim", "..", "victim/"}) {
    auto a = del(ns_, "configmaps", "v1", name);
    EXPECT_EQ(a.value["type"], "KubeClientError") << name << " " << a.value.dump();
  }
  // If "x/../victim" were put into the path and resolved there, it would point at this object, so
  // the object must still exist.
  EXPECT_EQ(kubectl({"get", "configmap", "victim"}).code, 0);
  auto missing = del(ns_, "configmaps", "v1", "gone");
  EXPECT_EQ(missing.value["type"], "KubeClientError");
  EXPECT_NE(missing.value["message"].get<std::string>().find("configmaps \"gone\" not found"), std::string::npos);

  auto deleted = del(ns_, "configmaps", "v1", "victim");
  EXPECT_TRUE(deleted.ok) << deleted.value.dump();
  // A successful deletion answers null, with no details of the object.
  EXPECT_TRUE(deleted.value.is_null());
  EXPECT_EQ(kubectl({"get", "configmap", "victim"}).code, 1);

  // A finalizer keeps the object, marked for deletion, until it goes.
  kubectl_apply(configmap(ns_, "held", "  a: x\n"));
  // With a finalizer set, the server does not remove the object on deletion but only marks it with
  // a deletionTimestamp.
  ASSERT_EQ(kubectl({"patch", "configmap", "held", "--type=merge", "-p", R"({"metadata":{"finalizers":["example.com/hold"]}})"})
                .code,
            0);
  // Success means that the server accepted the deletion, not that the object is gone.
  EXPECT_TRUE(del(ns_, "configmaps", "v1", "held").ok);
  auto held = kubectl_json({"get", "configmap", "held"});
  EXPECT_TRUE(held["metadata"].contains("deletionTimestamp")) << held.dump();
  // In a merge patch null removes the key. Once the last finalizer is gone the server completes
  // the pending deletion, so no second delete is needed.
  ASSERT_EQ(kubectl({"patch", "configmap", "held", "--type=merge", "-p", R"({"metadata":{"finalizers":null}})"}).code, 0);
  EXPECT_EQ(kubectl({"get", "configmap", "held"}).code, 1);

  // Cluster-wide: the namespace given plays no part.
  kubectl_apply("apiVersion: rbac.authorization.k8s.io/v1\nkind: ClusterRole\nmetadata:\n  name: " + ns_ + "-gone\nrules: []\n");
  // Passing a namespace must not hinder the deletion of a cluster-wide object; kubectl confirms
  // that the role is gone.
  EXPECT_TRUE(del(ns_, "clusterroles", "rbac.authorization.k8s.io/v1", ns_ + "-gone").ok);
  EXPECT_EQ(kubectl({"get", "clusterrole", ns_ + "-gone"}).code, 1);
}

}  // namespace kube_yaml_cases
