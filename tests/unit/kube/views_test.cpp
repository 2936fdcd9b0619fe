// The shared view helpers and the overview's conversions.
#include "commands/k8s/overview.hpp"
#include "kube/resource.hpp"
#include "kube/views.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace views_cases {

using namespace kube::models;
using kube::views::format_age;

util::Json parse(const char* text) { return util::parse_json(text); }

// T cannot be deduced from the argument, so each call names the model it wants, as in
// read<Event>(...).
template <class T>
T read(const char* text) {
  return read_object<T>(parse(text));
}

// Ages are rounded down to one unit: 3599 s is 59 whole minutes, 86399 s is 23 whole hours, and
// days are the largest unit, so 400 days stay "400d". Times in the future and times under a minute
// old both read "<1m". In the last case 23:30 at offset -01:00 is 00:30 UTC on June 1, half an
// hour after now.
TEST(FormatAge, Thresholds) {
  // A fixed present is passed to format_age, so the limits can be tested to the second.
  auto now = *util::parse_rfc3339("2024-06-01T00:00:00Z");
  // A negative argument gives a time after now: ago(-600) is ten minutes ahead.
  auto ago = [&](std::int64_t seconds) { return util::format_rfc3339_utc(now - std::chrono::seconds(seconds)); };
  struct Case {
    std::string when, age;
  } cases[] = {
      {ago(59), "<1m"},         {ago(60), "1m"},          {ago(3599), "59m"},      {ago(3600), "1h"},
      {ago(86399), "23h"},      {ago(86400), "1d"},       {ago(400 * 86400), "400d"}, {ago(-600), "<1m"},
      {"", "Unknown"},          {"yesterday", "Unknown"}, {"2024-05-31 23:00:00Z", "1h"},
      {"2024-05-31t23:00:00UTC", "1h"}, {"2024-05-31T23:00:00utc", "1h"}, {"2024-05-31T23:30:00-01:00", "<1m"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_age(c.when, now), c.age) << c.when;
}

// Labels come first in key order, then the expressions in the order given, joined by commas. Gt
// and Lt take the first value, so ["3","9"] gives "v>3". An In with an empty list is still
// written, while an In without a list, a Gt without a value or an unknown operator makes the whole
// text absent, even beside good labels: leaving out one requirement would give a selector that
// matches more than the original. A selector with no terms is absent too, not empty.
TEST(LabelSelectorText, Forms) {
  struct Case {
    const char* selector;
    std::optional<std::string> text;
  } cases[] = {
      {R"({"matchLabels":{"tier":"db","app":"web"}})", "app=web,tier=db"},
      {R"({"matchLabels":{"tier":"db","app":"web"},"matchExpressions":[{"key":"env","operator":"In","values":["a","b"]}]})",
       "app=web,tier=db,env in (a,b)"},
      {R"({"matchExpressions":[{"key":"gpu","operator":"Exists"}]})", "gpu"},
      {R"({"matchExpressions":[{"key":"gpu","operator":"DoesNotExist"}]})", "!gpu"},
      {R"({"matchExpressions":[{"key":"gpu","operator":"In","values":[]}]})", "gpu in ()"},
      {R"({"matchExpressions":[{"key":"n","operator":"NotIn","values":["x"]},{"key":"v","operator":"Gt","values":["3","9"]},{"key":"w","operator":"Lt","values":["1"]}]})",
       "n notin (x),v>3,w<1"},
      {R"({})", std::nullopt},
      {R"({"matchLabels":{"app":"web"},"matchExpressions":[{"key":"x","operator":"Near"}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"x","operator":"In"}]})", std::nullopt},
      {R"({"matchExpressions":[{"key":"x","operator":"Gt","values":[]}]})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kube::views::label_selector_text(read<LabelSelector>(c.selector)), c.text) << c.selector;
}

// The involved object's name falls back to empty text, while the other missing fields, count
// included, become null.
TEST(EventInfo, DefaultsAndTimestamps) {
  auto row = kube::views::to_event_info(read<Event>(R"({"involvedObject":{"kind":"Pod"},"lastTimestamp":"2024-01-02T03:04:05Z"})"));
  EXPECT_EQ(row.involved_object, "");
  EXPECT_EQ(row.count, std::nullopt);
  EXPECT_EQ(row.last_timestamp, "2024-01-02T03:04:05+00:00");
  EXPECT_EQ(row.first_timestamp, std::nullopt);
  EXPECT_EQ(util::dump_json(json_codec::to_json(row)),
            R"({"reason":null,"message":null,"eventType":null,"involvedObject":"","firstTimestamp":null,"lastTimestamp":"2024-01-02T03:04:05+00:00","count":null})");
  // No events give an empty list, not an error.
  EXPECT_TRUE(kube::views::to_event_infos({}).empty());
}

// A template without a spec still gives a record with empty containers and labels. The size of 1
// checked below also shows that the init container is not listed.
TEST(PodTemplateInfo, Defaults) {
  auto empty = kube::views::to_pod_template_info(read<PodTemplateSpec>("{}"));
  EXPECT_TRUE(empty.labels.empty());
  EXPECT_TRUE(empty.containers.empty());
  auto t = kube::views::to_pod_template_info(read<PodTemplateSpec>(
      R"({"metadata":{"labels":{"app":"a"}},"spec":{"containers":[{"name":"c","ports":[{"containerPort":70000,"hostPort":8080}]}],"initContainers":[{"name":"i"}]}})"));
  ASSERT_EQ(t.containers.size(), 1u);
  EXPECT_EQ(t.containers[0].image, "");
  EXPECT_EQ(t.containers[0].ports[0].protocol, std::nullopt);
  // Ports are cut to their low 16 bits: 70000 & 0xFFFF is 4464. The host port 8080 fits and passes
  // unchanged.
  EXPECT_EQ(t.containers[0].ports[0].container_port, 70000 & 0xFFFF);
  EXPECT_EQ(t.containers[0].ports[0].host_port, 8080);
  EXPECT_EQ(t.labels.at("app"), "a");
}

// Roles are read from the label keys, from the part after "node-role.kubernetes.io/". The value
// does not matter, as "" and "true" both count, and the label "other" gives no role. The roles
// come out sorted, although master is given first.
TEST(Overview, NodeRows) {
  auto node = commands::k8s::to_node_info(read<Node>(
      R"({"metadata":{"name":"n1","labels":{"node-role.kubernetes.io/master":"","node-role.kubernetes.io/control-plane":"true","other":"x"}},
          "status":{"conditions":[{"type":"MemoryPressure","status":"False"},{"type":"Ready","status":"True"}],
                    "nodeInfo":{"kubeletVersion":"v1.30.0","osImage":"Linux","architecture":"amd64"}}})"));
  // The Ready condition is found by its type: the one before it in the list is MemoryPressure with
  // status "False".
  EXPECT_EQ(node.status, "Ready");
  EXPECT_EQ(node.roles, (std::vector<std::string>{"control-plane", "master"}));
  EXPECT_EQ(node.version, "v1.30.0");
  // A Ready condition with any status tested here other than "True" reads "NotReady", including
  // the API's own "Unknown". The word "Unknown" in the row means that no Ready condition was
  // found.
  struct Case {
    const char* node;
    const char* status;
  } cases[] = {
      {R"({"status":{"conditions":[{"type":"Ready","status":"False"}]}})", "NotReady"},
      {R"({"status":{"conditions":[{"type":"Ready","status":"Unknown"}]}})", "NotReady"},
      {R"({"status":{"conditions":[{"type":"DiskPressure","status":"True"}]}})", "Unknown"},
      {R"({})", "Unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::k8s::to_node_info(read<Node>(c.node)).status, c.status) << c.node;
  EXPECT_EQ(commands::k8s::to_node_info(read<Node>("{}")).name, "");
}

// The figures need not add up to the total. Six pods give 2 running, 1 pending and 1 failed; the
// succeeded pod and the one without a phase appear in the total alone.
TEST(Overview, Counts) {
  std::vector<Pod> pods;
  for (auto phase : {"Running", "Running", "Pending", "Failed", "Succeeded"})
    pods.push_back(read_object<Pod>(util::Json{{"status", {{"phase", phase}}}}));
  pods.push_back(read<Pod>("{}"));
  auto p = commands::k8s::count_pods(pods);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::array{p.total, p.running, p.pending, p.failed}), (std::array{6, 2, 1, 1}));

  // Of the four, just the one with 3 of 3 ready counts as running. The one scaled to 0, the one
  // with 2 of 3 and the one without a spec are the 3 pending.
  auto d = commands::k8s::count_deployments({read<Deployment>(R"({"spec":{"replicas":0}})"),
                                              read<Deployment>(R"({"spec":{"replicas":3},"status":{"readyReplicas":3}})"),
                                              read<Deployment>(R"({"spec":{"replicas":3},"status":{"readyReplicas":2}})"),
                                              read<Deployment>(R"({})")});
  EXPECT_EQ((std::array{d.total, d.running, d.pending, d.failed}), (std::array{4, 1, 3, 0}));
}

// 25 events go in and 20 come out: the two with an eventTime, then r21 down to r4, which makes 2 +
// 18. The oldest four and the event without a time fall off the end.
TEST(Overview, RecentEventsAreTheNewestTwenty) {
  std::vector<Event> events;
  // 22 with lastTimestamp (minutes 0..21), 2 with only eventTime (newest of all), 1 with neither.
  for (int i = 0; i < 22; ++i)
    events.push_back(read_object<Event>(util::Json{{"reason", "r" + std::to_string(i)},
                                                   {"lastTimestamp", fmt::format("2024-01-01T00:{:02}:00Z", i)}}));
  // eventTime takes the place of a missing lastTimestamp for sorting. The event without a time
  // sits between the two equal ones in the input, and those must still come out in their input
  // order.
  events.push_back(read<Event>(R"({"reason":"micro","eventTime":"2024-01-01T01:00:00.123456Z"})"));
  events.push_back(read<Event>(R"({"reason":"none"})"));
  events.push_back(read<Event>(R"({"reason":"micro2","eventTime":"2024-01-01T01:00:00.123456Z"})"));
  auto rows = commands::k8s::recent_events(events);
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[0].reason, "micro");
  EXPECT_EQ(rows[1].reason, "micro2");  // equal keys keep the list order
  EXPECT_EQ(rows[0].last_timestamp, std::nullopt);  // the record itself is unchanged
  EXPECT_EQ(rows[2].reason, "r21");
  EXPECT_EQ(rows[19].reason, "r4");
}

// The core group, with an empty name, lives under /api/v1 and a named group under
// /apis/<group>/<version>. A namespace segment appears for a single namespace and not for all of
// them or for a cluster-wide kind.
TEST(ResourcePaths, NamesStayOneSegment) {
  const kube::Kind pods{"", "v1", "pods", true};
  const kube::Kind deployments{"apps", "v1", "deployments", true};
  const kube::Kind nodes{"", "v1", "nodes", false};
  // The slashes and the space are percent-encoded, so the name stays one segment and the dots
  // inside it do not act as a parent step.
  EXPECT_EQ(kube::object_path(pods, kube::Scope::in("team a"), "web/../x"), "/api/v1/namespaces/team%20a/pods/web%2F..%2Fx");
  EXPECT_EQ(kube::collection_path(deployments, kube::Scope::all()), "/apis/apps/v1/deployments");
  EXPECT_EQ(kube::object_path(nodes, kube::Scope::cluster(), "n1"), "/api/v1/nodes/n1");
  // Returns the error text, or "(sent)" if a path was built. The paths for names and for
  // namespaces go through the same helper.
  auto refused = [&](const kube::Scope& scope, std::string name) {
    try {
      kube::object_path(pods, scope, name);
    } catch (const kube::KubeError& e) {
      return std::string(e.what());
    }
    return std::string("(sent)");
  };
  EXPECT_EQ(refused(kube::Scope::in("ns"), ""), "A non-empty name is required");
  // "." and ".." are refused rather than encoded: dots are unreserved characters in a URL, and a
  // segment made of them alone can be resolved away, which would point the request at another
  // path. The same holds for the namespace.
  EXPECT_NE(refused(kube::Scope::in("ns"), ".."), "(sent)");
  EXPECT_NE(refused(kube::Scope::in("ns"), "."), "(sent)");
  EXPECT_NE(refused(kube::Scope::in(".."), "p"), "(sent)");
  EXPECT_EQ(refused(kube::Scope::in(""), "p"), "A non-empty name is required");
}

TEST(Selectors, ValuesCannotAddTerms) {
  // The comma, the equals sign and the backslash in the value each get a backslash in front.
  // Without the C++ escapes, a,b=c\d becomes a\,b\=c\\d, which remains one term.
  EXPECT_EQ(kube::selector_term("involvedObject.name", "a,b=c\\d"), "involvedObject.name=a\\,b\\=c\\\\d");
  EXPECT_EQ(kube::selector_term("type", "Opaque"), "type=Opaque");
}

}  // namespace views_cases
