// What discovery answers turn into: the type list of the YAML page, the
// custom resource rows of a user who may not list definitions, version
// priority, lookups in exact group versions, and the fields a view leaves out.
#include "commands/k8s/crd.hpp"
#include "commands/k8s/yaml.hpp"
#include "kube/api_discovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace resource_types_cases {

using kube::ApiDiscovery;
using kube::DiscoveredResource;
using util::Json;

// The api version is the bare version for the core group and "group/version" otherwise. The record
// holds kind before plural while the parameters take plural first, so the two strings are easy to
// swap by mistake.
DiscoveredResource type(std::string group, std::string version, std::string plural, std::string kind,
                        std::vector<std::string> verbs = {"get", "list", "patch"}, bool namespaced = true) {
  auto api_version = group.empty() ? version : group + "/" + version;
  return {group, version, api_version, kind, plural, namespaced, verbs};
}

// A cluster: the core group, apps, events.k8s.io, a group with a preferred
// version it does not list, a custom group serving v1 and v1beta1 (v1
// preferred), a custom group without a preferred version, and an aggregated
// group whose only version failed.
ApiDiscovery cluster() {
  ApiDiscovery d;
  // The core group is stored under the empty string, the same key that an api version without a
  // slash leads to.
  auto& core = d.groups[""];
  core.preferred_version = "v1";
  // Bindings can only be created, and componentstatuses can be listed but not fetched with get.
  // Both therefore stay out of the picker, though a lookup by name still finds bindings.
  core.versions.push_back({"v1",
                           {type("", "v1", "pods", "Pod"), type("", "v1", "events", "Event"),
                            type("", "v1", "configmaps", "ConfigMap"), type("", "v1", "bindings", "Binding", {"create"}),
                            type("", "v1", "namespaces", "Namespace", {"get", "list"}, false),
                            type("", "v1", "componentstatuses", "ComponentStatus", {"list"}, false)},
                           std::nullopt});
  auto& apps = d.groups["apps"];
  apps.name = "apps";
  apps.preferred_version = "v1";
  apps.versions.push_back({"v1", {type("apps", "v1", "deployments", "Deployment")}, std::nullopt});
  auto& events = d.groups["events.k8s.io"];
  events.name = "events.k8s.io";
  events.preferred_version = "v1";
  // Event exists here a second time, under a named group, and the picker has to leave out both of
  // them.
  events.versions.push_back({"v1", {type("events.k8s.io", "v1", "events", "Event")}, std::nullopt});
  auto& lost = d.groups["lost.example.com"];
  lost.name = "lost.example.com";
  lost.preferred_version = "v2";
  // The only version served is not the preferred one, so "things" turns up neither in the picker
  // nor among the custom rows.
  lost.versions.push_back({"v1", {type("lost.example.com", "v1", "things", "Thing")}, std::nullopt});
  auto& widgets = d.groups["example.com"];
  widgets.name = "example.com";
  widgets.preferred_version = "v1";
  // The kinds are deliberately out of order, and "apple" starts with a small letter, so a listing
  // that skips sorting or ignores case does not pass.
  widgets.versions.push_back({"v1",
                              {type("example.com", "v1", "zebras", "Zebra"), type("example.com", "v1", "apples", "apple"),
                               type("example.com", "v1", "gizmos", "Gizmo", {"get", "list"}, false)},
                              std::nullopt});
  // With v1 preferred, a type served only in v1beta1 is left out of both listings and can be
  // reached only by naming its exact group version.
  widgets.versions.push_back({"v1beta1", {type("example.com", "v1beta1", "oldwidgets", "OldWidget")}, std::nullopt});
  auto& loose = d.groups["loose.example.com"];
  loose.name = "loose.example.com";
  // With no preferred version the group stands for its first version by priority, v2. Nuts, served
  // only in v1, is therefore not listed.
  loose.versions.push_back({"v2", {type("loose.example.com", "v2", "bolts", "Bolt")}, std::nullopt});
  loose.versions.push_back({"v1", {type("loose.example.com", "v1", "nuts", "Nut")}, std::nullopt});
  auto& metrics = d.groups["metrics.example.io"];
  metrics.name = "metrics.example.io";
  metrics.preferred_version = "v1beta1";
  // A failed version has an error and no resources. Both listings pass over it without throwing,
  // while a lookup in it throws this stored error.
  kube::ApiVersionResources failed{.version = "v1beta1"};
  failed.error = kube::KubeError::api(503, Json(), "service unavailable");
  metrics.versions.push_back(std::move(failed));
  return d;
}

TEST(ResourceTypes, PickerListsReadableRecommendedTypesByGroupThenKind) {
  std::vector<std::string> listed;
  // The name of an entry is its plural, so each string here shows the api version and the plural,
  // whereas the order within a group comes from the kind.
  for (const auto& t : commands::k8s::api_resource_infos(cluster())) listed.push_back(t.api_version + ":" + t.name);
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "v1:configmaps", "v1:namespaces", "v1:pods",   // the core group first, by kind; no events
                        "apps/v1:deployments",                         // named groups in byte order
                        "example.com/v1:gizmos", "example.com/v1:zebras", "example.com/v1:apples",  // Z before a
                        "loose.example.com/v2:bolts",                  // no preferred version: the first by priority
                    }));
  auto infos = commands::k8s::api_resource_infos(cluster());
  // Index 1 is namespaces in the order checked above. Comparing the dumped text pins the order of
  // the keys along with their values.
  EXPECT_EQ(json_codec::to_json(infos[1]).dump(),
            R"({"name":"namespaces","kind":"Namespace","apiVersion":"v1","namespaced":false,"group":"","verbs":["get","list"]})");
}

// Each row asks twice, by plural and by kind, and expects the same outcome. A type that is not
// there gives a null pointer and no exception. The core group has no name to write, so "core/v1"
// finds nothing.
TEST(ResourceTypes, LookupsInExactlyTheGroupVersionNamed) {
  auto d = cluster();
  struct Case {
    const char* plural;
    const char* kind;
    const char* api_version;
    bool found;
  } cases[] = {
      {"deployments", "Deployment", "apps/v1", true},
      {"Deployment", "deployments", "apps/v1", false},  // plural and kind never stand for each other
      {"deployment", "deployment", "apps/v1", false},
      {"pods", "Pod", "v1", true},
      {"pods", "Pod", "core/v1", false},
      {"deployments", "Deployment", "apps/v1beta1", false},
      {"oldwidgets", "OldWidget", "example.com/v1beta1", true},  // not listed, still found
      {"events", "Event", "v1", true},
      {"bindings", "Binding", "v1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kube::resolve_api_resource(d, c.plural, c.api_version) != nullptr, c.found) << c.plural << " " << c.api_version;
    EXPECT_EQ(kube::resolve_api_resource_by_kind(d, c.kind, c.api_version) != nullptr, c.found) << c.kind;
  }
  // A group version that failed fails its lookups with its own error; the others do not notice.
  try {
    // No type called nodes was ever set up in this group. The lookup must throw all the same,
    // because a null pointer would claim that the version was read and lacks the type.
    kube::resolve_api_resource(d, "nodes", "metrics.example.io/v1beta1");
    ADD_FAILURE() << "no error";
  } catch (const kube::KubeError& e) {
    EXPECT_EQ(e.status(), 503);
    EXPECT_EQ(std::string(e.what()), "ApiError: service unavailable: Unknown (HTTP 503)");
  }
  EXPECT_NE(kube::resolve_api_resource(d, "pods", "v1"), nullptr);
}

TEST(ResourceTypes, SplitAndVersionPriority) {
  // The cut is at the first slash, so "a/b/c" leaves "b/c" as the version. Text without a slash is
  // all version and has an empty group.
  EXPECT_EQ(kube::split_api_version("apps/v1"), (std::pair<std::string, std::string>{"apps", "v1"}));
  EXPECT_EQ(kube::split_api_version("v1"), (std::pair<std::string, std::string>{"", "v1"}));
  EXPECT_EQ(kube::split_api_version("a/b/c"), (std::pair<std::string, std::string>{"a", "b/c"}));
  std::vector<std::string> versions = {"v1alpha1", "foo10", "v1", "v11alpha2", "v2beta1", "v1beta2",
                                       "v10",      "foo1",  "v2", "v1beta1",   "v3beta1", "v01"};
  // Stability counts before the number: v1beta1 comes ahead of v11alpha2. Within one stability the
  // higher major and then the higher minor number goes first, compared as numbers, so v10 precedes
  // v2. Texts that do not fit the pattern come last in ascending byte order, and v01 is one of
  // them because of its leading zero. The comparison must be false for equal versions, as
  // std::sort requires a strict weak ordering.
  std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) { return kube::version_before(a, b); });
  EXPECT_EQ(versions, (std::vector<std::string>{"v10", "v2", "v1", "v3beta1", "v2beta1", "v1beta2", "v1beta1",
                                                "v11alpha2", "v1alpha1", "foo1", "foo10", "v01"}));
}

TEST(ResourceTypes, CustomTypesFromDiscoveryWhenDefinitionsAreForbidden) {
  // Rows are ordered by group and then by kind in byte order, and each name is the plural, a dot
  // and the group, the way Kubernetes names a definition.
  auto rows = commands::k8s::crd_infos_from_discovery(cluster());
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  // Built-in groups (apps, events, the core group) give nothing; types without "list" neither.
  EXPECT_EQ(names, (std::vector<std::string>{"gizmos.example.com", "zebras.example.com", "apples.example.com",
                                             "bolts.loose.example.com"}));
  // Discovery tells neither the storage version nor the creation time, so both keys are present
  // and null instead of being filled with a guess.
  EXPECT_EQ(json_codec::to_json(rows[1]).dump(),
            R"({"name":"zebras.example.com","group":"example.com","kind":"Zebra","plural":"zebras","scope":"Namespaced",)"
            R"("versions":["v1"],"storageVersion":null,"apiVersion":"example.com/v1","verbs":["get","list","patch"],)"
            R"("createdAt":null})");
  // The first row is gizmos, the one custom type in the list that was set up as not namespaced.
  EXPECT_EQ(rows[0].scope, "Cluster");
  for (const char* g : {"", "apps", "metrics.k8s.io", "flowcontrol.apiserver.k8s.io", "storagemigration.k8s.io"})
    EXPECT_TRUE(commands::k8s::builtin_api_group(g)) << g;
  // The comparison heeds case and the whole name: beginning with "apps" or merely containing
  // "metrics.k8s.io" is not enough, and neither is "k8s.io" alone.
  for (const char* g : {"Apps", "apps.example.com", "k8s.io", "metrics.k8s.io.evil"})
    EXPECT_FALSE(commands::k8s::builtin_api_group(g)) << g;
}

TEST(ResourceTypes, ViewLeavesOutOnlyWhatTheServerOwns) {
  // Fields are removed by their exact place. The status at the top goes, while the one inside spec
  // stays because it belongs to the user's own data. Of the metadata, uid, resourceVersion,
  // generation, selfLink and managedFields go, and creationTimestamp stays.
  auto object = Json::parse(R"({"apiVersion":"apps/v1","kind":"Deployment","status":{"replicas":1},
    "metadata":{"name":"web","uid":"u","resourceVersion":"9","generation":2,"selfLink":"/x","managedFields":[],
    "creationTimestamp":"2024-01-01T00:00:00Z","annotations":{"a":"b"},"finalizers":["f"],"generateName":"w-"},
    "spec":{"replicas":2,"status":"kept"}})");
  commands::k8s::strip_server_fields(object);
  EXPECT_EQ(util::dump_json(object),
            R"({"apiVersion":"apps/v1","kind":"Deployment","metadata":{"name":"web","creationTimestamp":"2024-01-01T00:00:00Z",)"
            R"("annotations":{"a":"b"},"finalizers":["f"],"generateName":"w-"},"spec":{"replicas":2,"status":"kept"}})");
  // Input of an unexpected shape must pass through without an exception: an array, a plain string,
  // metadata that is no object, and an object with neither field. In the third, the status is
  // still removed although metadata cannot be cleaned.
  for (const char* text : {R"([1])", R"("x")", R"({"metadata":"x","status":1})", R"({"data":{"k":"v"}})"}) {
    auto v = Json::parse(text);
    commands::k8s::strip_server_fields(v);
    EXPECT_FALSE(v.is_object() && v.contains("status")) << text;
  }
}

}  // namespace resource_types_cases
