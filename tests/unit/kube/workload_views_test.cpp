// The workload controllers' records (rows and details) and the texts they
// share, from small objects; the merge-patch bodies of scale, restart and
// suspend; the list feed's views of each kind.
#include "kube/cron_job_views.hpp"
#include "kube/daemon_set_views.hpp"
#include "kube/deployment_views.hpp"
#include "kube/feed_views.hpp"
#include "kube/job_views.hpp"
#include "kube/replica_set_views.hpp"
#include "kube/stateful_set_views.hpp"
#include "kube/workload_requests.hpp"

#include <gtest/gtest.h>

namespace workload_views_cases {

using namespace kube::models;
using namespace kube::views;

// T is named at the call because the text does not reveal it. Fields missing from the text stay
// absent in the model, so the defaults seen below come from the converters.
template <class T>
T object(const char* text) {
  return read_object<T>(util::parse_json(text));
}
// One string per record, so an unexpected key, a changed order or a null in place of an empty text
// fails the comparison.
std::string text(const auto& record) { return json_codec::to_text(record); }

// "ready" is status.readyReplicas over spec.replicas, each 0 when absent, so 2 ready of 5 desired
// is "2/5". The ports of all containers run together into one list without their container's name,
// which is why the repeated port 80 stays. Port numbers keep their low 16 bits: 65616 - 65536 = 80
// for the container port and 65617 - 65536 = 81 for the host port.
TEST(DeploymentInfo, CountsStrategyAndPorts) {
  struct Case {
    const char* deployment;
    const char* row;
  } cases[] = {
      {R"({})",
       R"({"name":"","namespace":"","ready":"0/0","upToDate":0,"available":0,"age":"Unknown","strategy":"RollingUpdate","containerPorts":[]})"},
      // A strategy without a type is the default; no status counts 0.
      {R"({"metadata":{"name":"web","namespace":"ns"},"spec":{"replicas":3,"strategy":{}}})",
       R"({"name":"web","namespace":"ns","ready":"0/3","upToDate":0,"available":0,"age":"Unknown","strategy":"RollingUpdate","containerPorts":[]})"},
      // Ready before desired; every port of every container in order, not de-duplicated, kept to 16 bits;
      // a container without ports adds nothing; init containers are not read.
      {R"({"spec":{"replicas":5,"strategy":{"type":"Recreate"},"template":{"spec":{
            "initContainers":[{"name":"i","ports":[{"containerPort":1}]}],
            "containers":[{"name":"a","ports":[{"containerPort":80,"protocol":"TCP","name":"http"},{"containerPort":443},{"containerPort":80,"protocol":"TCP","name":"http"}]},
                          {"name":"b"},
                          {"name":"c","ports":[{"containerPort":65616,"hostPort":65617,"protocol":"UDP"}]}]}}},
          "status":{"readyReplicas":2,"updatedReplicas":4,"availableReplicas":1}})",
       R"({"name":"","namespace":"","ready":"2/5","upToDate":4,"available":1,"age":"Unknown","strategy":"Recreate","containerPorts":[)"
       R"({"name":"http","containerPort":80,"protocol":"TCP","hostPort":null},{"name":null,"containerPort":443,"protocol":null,"hostPort":null},)"
       R"({"name":"http","containerPort":80,"protocol":"TCP","hostPort":null},{"name":null,"containerPort":80,"protocol":"UDP","hostPort":81}]})"},
      // A template without a pod spec.
      {R"({"spec":{"template":{"metadata":{"labels":{"a":"b"}}}}})",
       R"({"name":"","namespace":"","ready":"0/0","upToDate":0,"available":0,"age":"Unknown","strategy":"RollingUpdate","containerPorts":[]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(to_deployment_info(object<Deployment>(c.deployment))), c.row) << c.deployment;
}

// The two halves of "ready" are read independently: a set with 2 ready pods and no desired count
// gives "2/0", with no clamping. The images keep the container order, so the same image used twice
// appears twice, and the container without one leaves no empty entry.
TEST(StatefulSetInfo, ReadyAndImages) {
  struct Case {
    const char* set;
    const char* row;
  } cases[] = {
      {R"({})", R"({"name":"","namespace":"","ready":"0/0","age":"Unknown","images":[]})"},
      {R"({"spec":{"replicas":3}})", R"({"name":"","namespace":"","ready":"0/3","age":"Unknown","images":[]})"},
      // Ready pods without a desired count; a container without an image is skipped, duplicates stay.
      {R"({"metadata":{"name":"db","namespace":"ns"},"spec":{"template":{"spec":{"containers":[{"name":"a","image":"pg:16"},{"name":"b"},{"name":"c","image":"pg:16"}]}}},
          "status":{"readyReplicas":2}})",
       R"({"name":"db","namespace":"ns","ready":"2/0","age":"Unknown","images":["pg:16","pg:16"]})"},
      // A status without readyReplicas (none ready yet).
      {R"({"spec":{"replicas":1},"status":{"replicas":1}})", R"({"name":"","namespace":"","ready":"0/1","age":"Unknown","images":[]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(to_stateful_set_info(object<StatefulSet>(c.set))), c.row) << c.set;
}

// The detail carries the row's name, readiness, age and images, and adds the strategy, the
// template and the lists. Note how a container without an image is treated: "side" is missing from
// "images" but stands in podTemplate with an empty image.
TEST(StatefulSetDetail, FieldsAndDefaults) {
  struct Case {
    const char* set;
    const char* detail;
  } cases[] = {
      {R"({})",
       R"({"name":"","namespace":"","ready":"0/0","age":"Unknown","images":[],"updateStrategy":"RollingUpdate","serviceName":null,)"
       R"("labels":{},"annotations":{},"podTemplate":{"containers":[],"labels":{}},"pods":[],"events":[],"createdAt":null})"},
      // A spec without serviceName: null too; an update strategy without a type is the default.
      {R"({"spec":{"replicas":1,"updateStrategy":{}}})",
       R"({"name":"","namespace":"","ready":"0/1","age":"Unknown","images":[],"updateStrategy":"RollingUpdate","serviceName":null,)"
       R"("labels":{},"annotations":{},"podTemplate":{"containers":[],"labels":{}},"pods":[],"events":[],"createdAt":null})"},
      {R"({"metadata":{"name":"web","namespace":"ns","creationTimestamp":"2024-03-04T05:06:07Z","labels":{"app":"web"},"annotations":{"n":"v"}},
           "spec":{"replicas":2,"serviceName":"web-headless","updateStrategy":{"type":"OnDelete"},
                   "template":{"metadata":{"labels":{"app":"web"}},"spec":{"containers":[{"name":"nginx","image":"nginx:1","ports":[{"containerPort":80,"name":"web"}]},{"name":"side"}]}}},
           "status":{"readyReplicas":2}})",
       R"({"name":"web","namespace":"ns","ready":"2/2","age":"AGE","images":["nginx:1"],"updateStrategy":"OnDelete","serviceName":"web-headless",)"
       R"("labels":{"app":"web"},"annotations":{"n":"v"},"podTemplate":{"containers":[{"name":"nginx","image":"nginx:1","ports":[{"name":"web","containerPort":80,"protocol":null,"hostPort":null}]},)"
       R"({"name":"side","image":"","ports":[]}],"labels":{"app":"web"}},"pods":[],"events":[],"createdAt":"2024-03-04T05:06:07+00:00"})"},
  };
  for (const auto& c : cases) {
    auto set = object<StatefulSet>(c.set);
    // The pod and event lists are arguments, since a StatefulSet object does not contain them;
    // here they stay empty.
    auto got = text(to_stateful_set_detail(set, {}, {}));
    std::string want = c.detail;
    // The age of a dated object grows with the clock, so the expected text holds the marker AGE,
    // which is filled from the row converter at run time. This also ties the detail's age to the
    // row's. The test for npos is needed because replace throws on a position past the end, and
    // the two undated cases have no marker; their lower-case "age" does not match.
    if (auto at = want.find("AGE"); at != std::string::npos) want.replace(at, 3, to_stateful_set_info(set).age);
    EXPECT_EQ(got, want) << c.set;
  }
  // The pod and event rows are taken as they come, in their order.
  K8sPodInfo web0{.name = "web-0"}, web1{.name = "web-1"};
  // Fields that are not named keep the record's defaults. Designated initializers must follow the
  // order in which the fields are declared.
  K8sEventInfo event{.reason = "SuccessfulCreate", .involved_object = "web"};
  auto detail = to_stateful_set_detail(object<StatefulSet>("{}"), {web0, web1}, {event});
  // Stops the test here if the size is wrong, because the next line indexes the second entry.
  ASSERT_EQ(detail.pods.size(), 2u);
  EXPECT_EQ(detail.pods[1].name, "web-1");
  ASSERT_EQ(detail.events.size(), 1u);
  EXPECT_EQ(detail.events[0].reason, "SuccessfulCreate");
}

// An absent selector and an empty one are kept apart: the first gives no text, the second gives
// "". Labels hold their pairs in key order, so b, a on the way in is "a=1,b=2" on the way out, and
// "disk" goes before "kubernetes.io/os".
TEST(NodeSelectorText, PairsInKeyOrder) {
  struct Case {
    std::optional<Labels> selector;
    std::optional<std::string> text;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {Labels{}, ""},
      {Labels{{"b", "2"}, {"a", "1"}}, "a=1,b=2"},
      {Labels{{"kubernetes.io/os", "linux"}, {"disk", "ssd"}}, "disk=ssd,kubernetes.io/os=linux"},
  };
  for (const auto& c : cases) EXPECT_EQ(node_selector_text(c.selector), c.text);
}

// Two forms: key:effect for the operator "Exists", key=value:effect for the rest. The colon, and
// in the second form the equals sign, are written even when the parts around them are empty, so a
// toleration of everything is ":". The operator is compared exactly, so "exists" in lower case
// falls into the second form and gives "k=:". tolerationSeconds is not shown.
TEST(TolerationText, ExistsAndEqual) {
  struct Case {
    const char* toleration;
    const char* text;
  } cases[] = {
      {R"({"key":"node-role.kubernetes.io/control-plane","operator":"Exists","effect":"NoSchedule"})",
       "node-role.kubernetes.io/control-plane:NoSchedule"},
      {R"({"operator":"Exists"})", ":"},
      {R"({"operator":"Exists","effect":"NoSchedule"})", ":NoSchedule"},
      {R"({"key":"dedicated","operator":"Equal","value":"gpu","effect":"NoExecute","tolerationSeconds":30})", "dedicated=gpu:NoExecute"},
      // No operator is the API's Equal; absent parts are empty.
      {R"({"key":"dedicated","value":"gpu"})", "dedicated=gpu:"},
      {R"({"key":"k","operator":"exists"})", "k=:"},
  };
  for (const auto& c : cases) EXPECT_EQ(toleration_text(object<Toleration>(c.toleration)), c.text) << c.toleration;
}

// Each figure comes from its own status field and is 0 when that is absent. They are not checked
// against each other, so 3 ready beside 0 desired is passed on. The node selector sits in the pod
// template's spec; an empty one gives "" and a missing one gives null, as the text helper tells
// them apart.
TEST(DaemonSetInfo, FiguresAndNodeSelector) {
  struct Case {
    const char* set;
    const char* row;
  } cases[] = {
      {R"({})", R"({"name":"","namespace":"","desired":0,"current":0,"ready":0,"nodeSelector":null,"age":"Unknown"})"},
      {R"({"metadata":{"name":"agent","namespace":"kube-system"},
           "spec":{"template":{"spec":{"nodeSelector":{"kubernetes.io/os":"linux","disk":"ssd"},"containers":[]}}},
           "status":{"desiredNumberScheduled":2,"currentNumberScheduled":2,"numberReady":1}})",
       R"({"name":"agent","namespace":"kube-system","desired":2,"current":2,"ready":1,"nodeSelector":"disk=ssd,kubernetes.io/os=linux","age":"Unknown"})"},
      {R"({"spec":{"template":{"spec":{"nodeSelector":{},"containers":[]}}},"status":{"numberReady":3}})",
       R"({"name":"","namespace":"","desired":0,"current":0,"ready":3,"nodeSelector":"","age":"Unknown"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(to_daemon_set_info(object<DaemonSet>(c.set))), c.row) << c.set;
}

TEST(DaemonSetDetail, FieldsAndDefaults) {
  // Without a spec the update strategy reads "RollingUpdate", the selector text is null and the
  // tolerations are an empty list.
  EXPECT_EQ(text(to_daemon_set_detail(object<DaemonSet>("{}"), {}, {})),
            R"({"name":"","namespace":"","desired":0,"current":0,"ready":0,"updateStrategy":"RollingUpdate","nodeSelector":null,)"
            R"("tolerations":[],"labels":{},"annotations":{},"podTemplate":{"containers":[],"labels":{}},"pods":[],"events":[],)"
            R"("createdAt":null,"age":"Unknown"})");
  // The set exercises what the row does not show: three tolerations, one of them with nothing but
  // an operator, a strategy other than the default, and a creation time with milliseconds.
  auto set = object<DaemonSet>(R"({"metadata":{"name":"agent","namespace":"ns","creationTimestamp":"2024-03-04T05:06:07.005Z","labels":{"app":"agent"}},
      "spec":{"selector":{"matchLabels":{"app":"agent"}},"updateStrategy":{"type":"OnDelete"},
              "template":{"metadata":{"labels":{"app":"agent"}},"spec":{"nodeSelector":{"disk":"ssd"},
                "tolerations":[{"key":"node-role.kubernetes.io/control-plane","operator":"Exists","effect":"NoSchedule"},{"operator":"Exists"},
                               {"key":"dedicated","operator":"Equal","value":"gpu","effect":"NoExecute"}],
                "containers":[{"name":"agent","image":"agent:1","ports":[{"containerPort":9100,"protocol":"TCP"}]}]}}},
      "status":{"desiredNumberScheduled":2,"currentNumberScheduled":1,"numberReady":1}})");
  // The pod row is made up here and handed in. It names a status that the set knows nothing about,
  // to be found unchanged in the detail.
  K8sPodInfo pod{.name = "agent-x", .status = "Running"};
  auto d = to_daemon_set_detail(set, {pod}, {});
  // The pod's text and the age are spliced into the expected string. The tolerations keep the
  // order of the spec, and the milliseconds survive in createdAt as ".005".
  EXPECT_EQ(text(d), std::string(R"({"name":"agent","namespace":"ns","desired":2,"current":1,"ready":1,"updateStrategy":"OnDelete","nodeSelector":"disk=ssd",)"
                                 R"("tolerations":["node-role.kubernetes.io/control-plane:NoSchedule",":","dedicated=gpu:NoExecute"],)"
                                 R"("labels":{"app":"agent"},"annotations":{},"podTemplate":{"containers":[{"name":"agent","image":"agent:1","ports":[)"
                                 R"({"name":null,"containerPort":9100,"protocol":"TCP","hostPort":null}]}],"labels":{"app":"agent"}},"pods":[)") +
                         text(pod) + R"(],"events":[],"createdAt":"2024-03-04T05:06:07.005+00:00","age":")" + d.age + R"("})");
  // The comparison above takes the age from the result itself and would accept any value. This
  // line makes sure that the creation time was really read.
  EXPECT_NE(d.age, "Unknown");
}

// "desired" is spec.replicas, "current" is status.replicas and "ready" is status.readyReplicas,
// each 0 when absent. The owner is the name of the first owner reference: with a ConfigMap "first"
// ahead of the controlling Deployment "web", the owner is "first". An empty list of references and
// a missing one both give null.
TEST(ReplicaSetInfo, OwnerAndTemplate) {
  struct Case {
    const char* set;
    const char* row;
  } cases[] = {
      {R"({})",
       R"({"name":"","namespace":"","desired":0,"current":0,"ready":0,"owner":null,"age":"Unknown","podTemplate":{"containers":[],"labels":{}}})"},
      {R"({"metadata":{"ownerReferences":[]},"spec":{"replicas":2},"status":{"replicas":1}})",
       R"({"name":"","namespace":"","desired":2,"current":1,"ready":0,"owner":null,"age":"Unknown","podTemplate":{"containers":[],"labels":{}}})"},
      // The first owner whatever its kind and whether it controls; a template without a pod spec keeps its labels.
      {R"({"metadata":{"name":"web-abc","namespace":"ns","ownerReferences":[{"apiVersion":"v1","kind":"ConfigMap","name":"first","uid":"1"},
                                                                           {"apiVersion":"apps/v1","kind":"Deployment","name":"web","uid":"2","controller":true}]},
           "spec":{"replicas":3,"template":{"metadata":{"labels":{"app":"web","pod-template-hash":"abc"}}}},
           "status":{"replicas":3,"readyReplicas":3}})",
       R"({"name":"web-abc","namespace":"ns","desired":3,"current":3,"ready":3,"owner":"first","age":"Unknown","podTemplate":{"containers":[],"labels":{"app":"web","pod-template-hash":"abc"}}})"},
      {R"({"metadata":{"ownerReferences":[{"kind":"Deployment","name":"web","uid":"2","apiVersion":"apps/v1"}]},
           "spec":{"template":{"spec":{"containers":[{"name":"c","image":"i:1","ports":[{"containerPort":8080}]}]}}}})",
       R"({"name":"","namespace":"","desired":0,"current":0,"ready":0,"owner":"web","age":"Unknown","podTemplate":{"containers":[)"
       R"({"name":"c","image":"i:1","ports":[{"name":null,"containerPort":8080,"protocol":null,"hostPort":null}]}],"labels":{}}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(to_replica_set_info(object<ReplicaSet>(c.set))), c.row) << c.set;
}

// Completions are succeeded over spec.completions, where a missing target counts as 1 and
// parallelism plays no part, hence "2/1". The duration shows at most two units: seconds under a
// minute, minutes and seconds under an hour, then hours and minutes with the seconds dropped.
// Hours do not turn into days: 25:01:01 is "25h1m". For the status, a true Complete or Failed wins
// wherever it stands in the list; otherwise the first true condition is shown, and with none the
// job is "Running".
TEST(JobTexts, CompletionsDurationAndStatus) {
  struct Case {
    const char* job;
    const char* completions;
    std::optional<std::string> duration;
    const char* status;
  } cases[] = {
      {R"({})", "0/1", std::nullopt, "Running"},
      {R"({"spec":{"completions":3},"status":{"succeeded":2}})", "2/3", std::nullopt, "Running"},
      {R"({"spec":{"parallelism":2},"status":{"succeeded":2}})", "2/1", std::nullopt, "Running"},
      {R"({"status":{"startTime":"2024-01-01T00:00:00Z","completionTime":"2024-01-01T00:00:59Z"}})", "0/1", "59s", "Running"},
      {R"({"status":{"startTime":"2024-01-01T00:00:00Z","completionTime":"2024-01-01T00:01:00Z"}})", "0/1", "1m0s", "Running"},
      {R"({"status":{"startTime":"2024-01-01T00:00:00Z","completionTime":"2024-01-01T00:59:59Z"}})", "0/1", "59m59s", "Running"},
      {R"({"status":{"startTime":"2024-01-01T00:00:00Z","completionTime":"2024-01-01T01:00:00Z"}})", "0/1", "1h0m", "Running"},
      {R"({"status":{"startTime":"2024-01-01T00:00:00Z","completionTime":"2024-01-02T01:01:01Z"}})", "0/1", "25h1m", "Running"},
      {R"({"status":{"startTime":"2024-01-01T00:00:05Z","completionTime":"2024-01-01T00:00:00Z"}})", "0/1", "-5s", "Running"},
      // Fractions are dropped toward zero: 59.9 s is 59s, 0.5 s before the start is 0s.
      {R"({"status":{"startTime":"2024-01-01T00:00:00Z","completionTime":"2024-01-01T00:00:59.9Z"}})", "0/1", "59s", "Running"},
      {R"({"status":{"startTime":"2024-01-01T00:00:00.5Z","completionTime":"2024-01-01T00:00:00Z"}})", "0/1", "0s", "Running"},
      // Started and not finished, or a time that does not read: no duration.
      {R"({"status":{"startTime":"2024-01-01T00:00:00Z"}})", "0/1", std::nullopt, "Running"},
      {R"({"status":{"startTime":"yesterday","completionTime":"2024-01-01T00:00:00Z"}})", "0/1", std::nullopt, "Running"},
      // The first condition whose status is exactly "True".
      {R"({"status":{"conditions":[{"type":"Complete","status":"False"},{"type":"Failed","status":"True"}]}})", "0/1", std::nullopt, "Failed"},
      {R"({"status":{"conditions":[{"type":"Complete","status":"true"}]}})", "0/1", std::nullopt, "Running"},
      // A finished job as a 1.31+ server leaves it: the end, not the step before it.
      {R"({"status":{"conditions":[{"type":"SuccessCriteriaMet","status":"True"},{"type":"Complete","status":"True"}]}})", "0/1",
       std::nullopt, "Complete"},
      {R"({"status":{"conditions":[{"type":"FailureTarget","status":"True"},{"type":"Failed","status":"True"}]}})", "0/1",
       std::nullopt, "Failed"},
      // Not finished yet: the first that holds.
      {R"({"status":{"conditions":[{"type":"SuccessCriteriaMet","status":"True"}]}})", "0/1", std::nullopt, "SuccessCriteriaMet"},
      {R"({"status":{"conditions":[{"type":"Suspended","status":"True"},{"type":"FailureTarget","status":"True"}]}})", "0/1",
       std::nullopt, "Suspended"},
      {R"({"status":{"conditions":[{"type":"Complete","status":"False"},{"type":"Failed","status":"false"}]}})", "0/1", std::nullopt, "Running"},
      {R"({"status":{"conditions":[{"type":"Suspended","status":"Unknown"}]}})", "0/1", std::nullopt, "Running"},
  };
  for (const auto& c : cases) {
    // All three texts come from a single conversion, so one case can fix a count, a duration and a
    // status at once.
    auto row = to_job_info(object<Job>(c.job));
    EXPECT_EQ(row.completions, c.completions) << c.job;
    EXPECT_EQ(row.duration, c.duration) << c.job;
    EXPECT_EQ(row.status, c.status) << c.job;
    // The detail shows the same texts as the row.
    auto detail = to_job_detail(object<Job>(c.job), {}, {});
    // Compared with the row and not with the case, so a wrong text is reported above and these
    // lines fail just when row and detail drift apart.
    EXPECT_EQ(detail.completions, row.completions);
    EXPECT_EQ(detail.duration, row.duration);
    EXPECT_EQ(detail.status, row.status);
  }
  // The whole row once: a missing duration is written as null, not left out.
  EXPECT_EQ(text(to_job_info(object<Job>(R"({"metadata":{"name":"pi","namespace":"ns"}})"))),
            R"({"name":"pi","namespace":"ns","completions":"0/1","duration":null,"status":"Running","age":"Unknown"})");
}

TEST(JobDetail, FieldsDefaultsAndPodSelector) {
  // An empty job shows the defaults parallelism 1 and backoffLimit 6 and a completion target of 1,
  // although nothing in the object says so.
  EXPECT_EQ(text(to_job_detail(object<Job>("{}"), {}, {})),
            R"({"name":"","namespace":"","completions":"0/1","parallelism":1,"backoffLimit":6,"duration":null,"status":"Running",)"
            R"("labels":{},"annotations":{},"podTemplate":{"containers":[],"labels":{}},"pods":[],"events":[],"createdAt":null,"age":"Unknown"})");
  // backoffLimit is 0 on purpose of the check: an explicit 0 must stay 0 and not be taken for
  // missing and turned into 6. The first condition has status "False" and is passed over, so the
  // status is "Complete". The 42 s between start and completion give "42s".
  auto job = object<Job>(R"({"metadata":{"name":"pi","namespace":"ns","labels":{"job-name":"pi"},"annotations":{"a":"b"}},
      "spec":{"completions":3,"parallelism":2,"backoffLimit":0,"template":{"metadata":{"labels":{"job-name":"pi"}},"spec":{"containers":[{"name":"pi","image":"perl"}]}}},
      "status":{"succeeded":3,"startTime":"2024-01-01T00:00:00Z","completionTime":"2024-01-01T00:00:42Z",
                "conditions":[{"type":"SuccessCriteriaMet","status":"False"},{"type":"Complete","status":"True"}]}})");
  EXPECT_EQ(text(to_job_detail(job, {}, {})),
            R"({"name":"pi","namespace":"ns","completions":"3/3","parallelism":2,"backoffLimit":0,"duration":"42s","status":"Complete",)"
            R"("labels":{"job-name":"pi"},"annotations":{"a":"b"},"podTemplate":{"containers":[{"name":"pi","image":"perl","ports":[]}],"labels":{"job-name":"pi"}},)"
            R"("pods":[],"events":[],"createdAt":null,"age":"Unknown"})");

  // The pods are found by the job's own selector if it can be written as text, and by the label
  // job-name otherwise. The fallback replaces the selector as a whole: with a=b and an unknown
  // operator, a=b is dropped too and not sent as half a selector. The name comes from the second
  // argument, as these objects have no metadata.
  struct Case {
    const char* job;
    const char* name;
    const char* selector;
  } cases[] = {
      {R"({"spec":{"selector":{"matchLabels":{"controller-uid":"abc"}}}})", "pi", "controller-uid=abc"},
      {R"({"spec":{"selector":{"matchLabels":{"batch.kubernetes.io/controller-uid":"u"},"matchExpressions":[{"key":"x","operator":"Exists"}]}}})", "pi",
       "batch.kubernetes.io/controller-uid=u,x"},
      // No spec, no selector, no terms, or a requirement the text cannot hold: the job's name.
      {R"({})", "pi", "job-name=pi"},
      {R"({"spec":{}})", "pi", "job-name=pi"},
      {R"({"spec":{"selector":{}}})", "pi", "job-name=pi"},
      {R"({"spec":{"selector":{"matchLabels":{"a":"b"},"matchExpressions":[{"key":"x","operator":"Near"}]}}})", "pi", "job-name=pi"},
      // The requested name is one selector value: a "," or "=" in it adds no term.
      {R"({})", "a,b=c", "job-name=a\\,b\\=c"},
  };
  // The C++ literal doubles the backslashes; the selector for the name a,b=c is job-name=a\,b\=c.
  for (const auto& c : cases) EXPECT_EQ(job_pod_selector(object<Job>(c.job), c.name), c.selector) << c.job;
}

// "active" is the length of the status list, so two job references give 2, and a missing status or
// list gives 0. A missing suspend reads false. The schedule is passed on as text without being
// checked or normalised, and the last schedule time is rewritten with "+00:00" in place of "Z".
TEST(CronJobInfo, ScheduleSuspendAndActive) {
  struct Case {
    const char* cron_job;
    const char* row;
  } cases[] = {
      {R"({})", R"({"name":"","namespace":"","schedule":"","suspend":false,"lastSchedule":null,"active":0,"age":"Unknown"})"},
      {R"({"spec":{"schedule":"*/5 * * * *","suspend":false}})",
       R"({"name":"","namespace":"","schedule":"*/5 * * * *","suspend":false,"lastSchedule":null,"active":0,"age":"Unknown"})"},
      {R"({"metadata":{"name":"backup","namespace":"ops"},"spec":{"schedule":"0 3 * * *","suspend":true},
           "status":{"lastScheduleTime":"2024-05-01T03:00:00Z","active":[{"kind":"Job","name":"a"},{"kind":"Job","name":"b"}]}})",
       R"({"name":"backup","namespace":"ops","schedule":"0 3 * * *","suspend":true,"lastSchedule":"2024-05-01T03:00:00+00:00","active":2,"age":"Unknown"})"},
      {R"({"status":{}})", R"({"name":"","namespace":"","schedule":"","suspend":false,"lastSchedule":null,"active":0,"age":"Unknown"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(to_cron_job_info(object<CronJob>(c.cron_job))), c.row) << c.cron_job;
}

TEST(CronJobDetail, DefaultsLimitsAndRecentJobs) {
  // The history limits default to 3 successful jobs and 1 failed job, and the concurrency policy
  // to "Allow", when the spec does not set them.
  EXPECT_EQ(text(to_cron_job_detail(object<CronJob>("{}"), {}, {})),
            R"({"name":"","namespace":"","schedule":"","suspend":false,"concurrencyPolicy":"Allow","successfulJobsHistoryLimit":3,)"
            R"("failedJobsHistoryLimit":1,"lastSchedule":null,"active":0,"labels":{},"annotations":{},"recentJobs":[],"events":[],)"
            R"("createdAt":null,"age":"Unknown"})");
  // Explicit values, 0 included, pass unchanged.
  auto detail = to_cron_job_detail(
      object<CronJob>(R"({"metadata":{"name":"backup","namespace":"ops","labels":{"team":"a"}},
          "spec":{"schedule":"@hourly","concurrencyPolicy":"Forbid","successfulJobsHistoryLimit":0,"failedJobsHistoryLimit":0}})"),
      {}, {});
  EXPECT_EQ(detail.concurrency_policy, "Forbid");
  // A limit of 0 means that no finished jobs are kept. It has to stay distinct from a missing
  // limit, which would show 3 here and 1 for the failed jobs.
  EXPECT_EQ(detail.successful_jobs_history_limit, 0);
  EXPECT_EQ(detail.failed_jobs_history_limit, 0);
  EXPECT_EQ(detail.labels, (Labels{{"team", "a"}}));

  // Owned by name alone, whatever the owner's kind; a manual job (no owner) and another name are not.
  std::vector<Job> jobs = {
      object<Job>(R"({"metadata":{"name":"backup-1","ownerReferences":[{"kind":"CronJob","name":"backup","uid":"u1"}]}})"),
      object<Job>(R"({"metadata":{"name":"manual"}})"),
      object<Job>(R"({"metadata":{"name":"web-1","ownerReferences":[{"kind":"Deployment","name":"backup","uid":"u2"}]}})"),
      object<Job>(R"({"metadata":{"name":"backup2-1","ownerReferences":[{"kind":"CronJob","name":"backup2","uid":"u3"}]}})"),
      object<Job>(R"({"metadata":{"name":"two","ownerReferences":[{"kind":"X","name":"other"},{"kind":"CronJob","name":"backup"}]}})"),
  };
  // The names are enough to show which jobs were picked and in which order; the rows themselves
  // are covered by the job tests.
  std::vector<std::string> names;
  // Any of a job's owner references may match, not just the first: "two" is found through its
  // second one. The name must be equal as a whole, so the job of "backup2" is left out, and the
  // result keeps the order of the input.
  for (const auto& row : recent_jobs("backup", jobs)) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"backup-1", "web-1", "two"}));
  // The comparison is case-sensitive, so "Backup" owns none of them.
  EXPECT_TRUE(recent_jobs("Backup", jobs).empty());
}

// The bodies are compared as text, so they hold the one field to change and nothing else; in a
// merge patch every key present is applied to the object. The scale body passes its number
// through, -1 and the largest 32-bit value included, without a range check. The restart time is
// written with no fraction or with 3, 6 or 9 digits, the fewest that lose nothing: 5 ms is ".005",
// 2000 ns is ".000002" and 1500 ns needs ".000001500".
TEST(WorkloadPatches, Bodies) {
  using namespace std::chrono;
  // The time is an argument of restart_patch, so a fixed instant gives a fixed text.
  const auto second = util::Instant(seconds(1714556400));  // 2024-05-01T09:40:00Z
  struct Case {
    std::string body;
    const char* expected;
  } cases[] = {
      {kube::scale_patch(0), R"({"spec":{"replicas":0}})"},
      {kube::scale_patch(-1), R"({"spec":{"replicas":-1}})"},
      {kube::scale_patch(2147483647), R"({"spec":{"replicas":2147483647}})"},
      {kube::restart_patch(second),
       R"({"spec":{"template":{"metadata":{"annotations":{"kubectl.kubernetes.io/restartedAt":"2024-05-01T09:40:00+00:00"}}}}})"},
      {kube::restart_patch(second + nanoseconds(1500)),
       R"({"spec":{"template":{"metadata":{"annotations":{"kubectl.kubernetes.io/restartedAt":"2024-05-01T09:40:00.000001500+00:00"}}}}})"},
      {kube::restart_patch(second + nanoseconds(2000)),
       R"({"spec":{"template":{"metadata":{"annotations":{"kubectl.kubernetes.io/restartedAt":"2024-05-01T09:40:00.000002+00:00"}}}}})"},
      {kube::restart_patch(second + milliseconds(5)),
       R"({"spec":{"template":{"metadata":{"annotations":{"kubectl.kubernetes.io/restartedAt":"2024-05-01T09:40:00.005+00:00"}}}}})"},
      {kube::suspend_patch(true), R"({"spec":{"suspend":true}})"},
      {kube::suspend_patch(false), R"({"spec":{"suspend":false}})"},
  };
  // No input is printed on failure, since both sides already show the complete body.
  for (const auto& c : cases) EXPECT_EQ(c.body, c.expected);
}

// Each kind's feed view writes the row its list command answers, with the keys the page's cache reads.
TEST(WorkloadFeedViews, TheRowWithItsKeys) {
  // Written without the surrounding braces, so the same piece can open the input object and the
  // expected output. It holds just the keys that the feed keeps, which lets it reappear there
  // unchanged.
  const std::string meta = R"("metadata":{"name":"n","namespace":"ns","uid":"u","resourceVersion":"9","creationTimestamp":"2024-03-04T05:06:07Z"})";
  // The row is computed by the kind's own converter from the same object. object() takes a const
  // char*, and the temporary string behind c_str() lives until the full expression ends, which is
  // after the text has been parsed. The deployment has a spec as well, to show that it reaches the
  // output through the row alone.
  struct Case {
    const char* view;
    std::string object;
    std::string row;
  } cases[] = {
      {"deployment", "{" + meta + R"(,"spec":{"replicas":2}})", text(to_deployment_info(object<Deployment>(("{" + meta + R"(,"spec":{"replicas":2}})").c_str())))},
      {"statefulset", "{" + meta + "}", text(to_stateful_set_info(object<StatefulSet>(("{" + meta + "}").c_str())))},
      {"daemonset", "{" + meta + "}", text(to_daemon_set_info(object<DaemonSet>(("{" + meta + "}").c_str())))},
      {"replicaset", "{" + meta + "}", text(to_replica_set_info(object<ReplicaSet>(("{" + meta + "}").c_str())))},
      {"job", "{" + meta + "}", text(to_job_info(object<Job>(("{" + meta + "}").c_str())))},
      {"cronjob", "{" + meta + "}", text(to_cron_job_info(object<CronJob>(("{" + meta + "}").c_str())))},
  };
  for (const auto& c : cases) {
    // The names are the kinds in lower case, singular and without separators, such as
    // "statefulset".
    const auto* view = kube::find_feed_view(c.view);
    // Ends the whole test on an unknown name, so the kinds after it are not tried; going on would
    // use a null pointer.
    ASSERT_NE(view, nullptr) << c.view;
    std::string out;
    view->write_object(c.object, out);
    // The ages on both sides are in whole days for a 2024 object, so the two conversions normally
    // give the same text although they run at slightly different times.
    EXPECT_EQ(out, "{" + meta + R"(,"view":)" + c.row + "}") << c.view;
  }
}

}  // namespace workload_views_cases
