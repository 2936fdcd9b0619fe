// The pod records: rows, the description, container states, volumes, and the
// list feed's pod view, from small Pod objects.
#include "kube/feed_views.hpp"
#include "kube/pod_views.hpp"

#include <gtest/gtest.h>

namespace pod_views_cases {

using namespace kube::models;
using namespace kube::views;

// Reads a Pod straight from JSON text, so a case can leave out whatever it likes: a missing field
// stays absent and the converter under test has to supply the default. The text need not be an
// object a cluster would accept, and "{}" is a valid input here.
Pod pod(const char* text) { return read_object<Pod>(util::parse_json(text)); }
// Writes a record through the JSON codec for comparison as one string. Key order, explicit nulls
// and empty lists are therefore part of what is checked, and renaming, adding or reordering a
// record field means changing the expected texts below.
std::string text(const auto& record) { return json_codec::to_text(record); }

// The "ready" text mixes two sources: the number before the slash counts ready entries in
// containerStatuses, the number after it counts the spec's containers. In the third case one of
// two statuses is ready and the spec has two containers, giving "1/2", and restarts are 2 + 3 = 5
// without the init container's 9. The "containers" list is built from the statuses, so it is empty
// in the first case although the spec names two, and has two entries in the last case beside
// "0/0".
TEST(PodInfo, RowsFromSpecAndStatuses) {
  struct Case {
    const char* pod;
    const char* row;
  } cases[] = {
      // Two containers, no statuses yet.
      {R"({"metadata":{"name":"p","namespace":"ns"},"spec":{"containers":[{"name":"a"},{"name":"b"}]},"status":{"phase":"Pending"}})",
       R"({"name":"p","namespace":"ns","status":"Pending","ready":"0/2","restarts":0,"age":"Unknown","ip":null,"node":null,"containers":[]})"},
      // Nothing at all.
      {R"({})", R"({"name":"","namespace":"","status":"Unknown","ready":"0/0","restarts":0,"age":"Unknown","ip":null,"node":null,"containers":[]})"},
      // A status without a phase; the ready count of the statuses against the spec's containers;
      // restarts summed; the status's image; init containers nowhere.
      {R"({"metadata":{"name":"w"},"spec":{"nodeName":"n1","containers":[{"name":"a","image":"spec:1"},{"name":"b"}],
           "initContainers":[{"name":"i"}]},
           "status":{"podIP":"10.0.0.7","initContainerStatuses":[{"name":"i","ready":true,"restartCount":9}],
             "containerStatuses":[{"name":"a","image":"node:1","ready":true,"restartCount":2,"state":{"running":{}}},
                                  {"name":"b","image":"b:2","ready":false,"restartCount":3,"state":{"waiting":{"reason":"CrashLoopBackOff"}}}]}})",
       R"({"name":"w","namespace":"","status":"Unknown","ready":"1/2","restarts":5,"age":"Unknown","ip":"10.0.0.7","node":"n1","containers":[)"
       R"({"name":"a","image":"node:1","ready":true,"restartCount":2,"state":"running"},)"
       R"({"name":"b","image":"b:2","ready":false,"restartCount":3,"state":"waiting"}]})"},
      // Restarts past the field's range stay at its edge.
      {R"({"status":{"phase":"Running","containerStatuses":[{"name":"a","restartCount":2147483647},{"name":"b","restartCount":5}]}})",
       R"({"name":"","namespace":"","status":"Running","ready":"0/0","restarts":2147483647,"age":"Unknown","ip":null,"node":null,"containers":[)"
       R"({"name":"a","image":"","ready":false,"restartCount":2147483647,"state":"unknown"},)"
       R"({"name":"b","image":"","ready":false,"restartCount":5,"state":"unknown"}]})"},
  };
  // The input JSON is streamed into the failure message because the cases have no names of their
  // own.
  for (const auto& c : cases) EXPECT_EQ(text(to_pod_info(pod(c.pod))), c.row) << c.pod;
  // The age is measured against the running clock, so no fixed text can be expected. A creation
  // time in 2020 lies more than a day back, which makes the unit days, and the last character is
  // the part that stays the same.
  EXPECT_EQ(to_pod_info(pod(R"({"metadata":{"creationTimestamp":"2020-01-01T00:00:00Z"}})")).age.back(), 'd');
}

// The state object may carry several members, and "running" is looked at before "waiting": the
// first case has both and yields "running" without the waiting reason "x". A reason comes from a
// waiting or terminated state that has one. The message and the exit code do not enter the pair,
// so a terminated state with exitCode 1 and no reason gives no reason.
TEST(ContainerState, FirstMatchWins) {
  struct Case {
    const char* state;
    std::string word;
    std::optional<std::string> reason;
  } cases[] = {
      {R"({"running":{"startedAt":"2024-01-01T00:00:00Z"},"waiting":{"reason":"x"}})", "running", std::nullopt},
      {R"({"running":{}})", "running", std::nullopt},
      {R"({"waiting":{"reason":"ErrImagePull","message":"m"}})", "waiting", "ErrImagePull"},
      {R"({"waiting":{}})", "waiting", std::nullopt},
      {R"({"terminated":{"reason":"Completed","exitCode":0}})", "terminated", "Completed"},
      {R"({"terminated":{"exitCode":1}})", "terminated", std::nullopt},
      {R"({})", "unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    // The result is a pair of the state word and the optional reason, unpacked here so that each
    // half fails with its own message.
    auto [word, reason] = container_state_text(read_object<ContainerState>(util::parse_json(c.state)));
    EXPECT_EQ(word, c.word) << c.state;
    EXPECT_EQ(reason, c.reason) << c.state;
  }
  // A status may have no state at all. That takes the same word as an empty state object, so
  // callers can pass the optional on without testing it first.
  EXPECT_EQ(container_state_text(std::nullopt).first, "unknown");
}

// The spec's containers decide which entries appear and in what order; statuses are joined to them
// by name. "side" comes first among the statuses and still lands second in the detail. "web" has
// two statuses and the first one counts: ready with 1 restart and waiting, not 7 restarts and
// running.
TEST(ContainerDetail, TheSpecContainerWithItsStatus) {
  auto p = pod(R"({"spec":{"containers":[
      {"name":"web","image":"web:1","ports":[{"containerPort":8080,"name":"http"},{"containerPort":70000,"protocol":"UDP","hostPort":9}],
       "env":[{"name":"A"},{"name":"B","valueFrom":{"fieldRef":{"fieldPath":"x"}}}],"envFrom":[{"configMapRef":{"name":"c"}}],
       "volumeMounts":[{"name":"c","mountPath":"/etc/config","readOnly":true},{"name":"d","mountPath":"/data","readOnly":false},{"name":"e","mountPath":"/e"}],
       "resources":{"requests":{"cpu":"100m","memory":"64Mi","ephemeral-storage":"1Gi"},"limits":{"cpu":"200m","memory":"128Mi"}}},
      {"name":"side","resources":{}},
      {"name":"lone"}]},
    "status":{"containerStatuses":[
      {"name":"side","ready":true,"restartCount":4,"state":{"terminated":{}}},
      {"name":"web","ready":true,"restartCount":1,"state":{"waiting":{"reason":"CrashLoopBackOff"}}},
      {"name":"web","ready":false,"restartCount":7,"state":{"running":{}}}]}})");
  auto detail = to_pod_detail(p, {});
  // ASSERT rather than EXPECT, since the checks below index the three entries.
  ASSERT_EQ(detail.containers.size(), 3u);
  // Port 70000 does not fit 16 bits and is kept modulo 65536: 70000 - 65536 = 4464. envCount is 2
  // because it counts the env entries, one of them with valueFrom, and leaves envFrom out. A mount
  // gets " (ro)" when readOnly is true; false and absent read the same. The mounts line uses the
  // delimiter x because its text contains a parenthesis followed by a quote, which would end a
  // plain raw string early.
  EXPECT_EQ(text(detail.containers[0]),
            R"({"name":"web","image":"web:1","ready":true,"restartCount":1,"state":"waiting","stateDetail":"CrashLoopBackOff",)"
            R"("ports":[{"name":"http","containerPort":8080,"protocol":null,"hostPort":null},{"name":null,"containerPort":4464,"protocol":"UDP","hostPort":9}],)"
            R"x("envCount":2,"mounts":["/etc/config (ro)","/data","/e"],)x"
            R"("resources":{"cpuRequest":"100m","cpuLimit":"200m","memoryRequest":"64Mi","memoryLimit":"128Mi"}})");
  // A resources object that is present but empty gives a record with four nulls, while the
  // container below, which has no resources key, gives null for the whole. The terminated state
  // has no reason, so stateDetail is null.
  EXPECT_EQ(text(detail.containers[1]),
            R"({"name":"side","image":"","ready":true,"restartCount":4,"state":"terminated","stateDetail":null,"ports":[],"envCount":0,"mounts":[],)"
            R"("resources":{"cpuRequest":null,"cpuLimit":null,"memoryRequest":null,"memoryLimit":null}})");
  // No status carries this name, so the status fields fall back: not ready, 0 restarts, state
  // "unknown". The container itself still appears.
  EXPECT_EQ(text(detail.containers[2]),
            R"({"name":"lone","image":"","ready":false,"restartCount":0,"state":"unknown","stateDetail":null,"ports":[],"envCount":0,"mounts":[],"resources":null})");
}

// The type follows from which source key is present, even if its object is empty: "configMap":{}
// is still a ConfigMap with a null source. The source text is taken from a different field per
// type: name, secretName, claimName or path. A kind of volume that is not recognised, such as nfs,
// becomes "Other" with no source, although it has a server and a path. With two sources present,
// configMap goes before secret.
TEST(PodVolume, FirstSourceWins) {
  struct Case {
    const char* volume;
    const char* record;
  } cases[] = {
      {R"({"name":"v","configMap":{"name":"cm"},"secret":{"secretName":"s"}})", R"({"name":"v","volumeType":"ConfigMap","source":"cm"})"},
      {R"({"name":"v","configMap":{}})", R"({"name":"v","volumeType":"ConfigMap","source":null})"},
      {R"({"name":"v","secret":{"secretName":"s"}})", R"({"name":"v","volumeType":"Secret","source":"s"})"},
      {R"({"name":"v","secret":{}})", R"({"name":"v","volumeType":"Secret","source":null})"},
      {R"({"name":"v","persistentVolumeClaim":{"claimName":"data"}})", R"({"name":"v","volumeType":"PVC","source":"data"})"},
      {R"({"name":"v","emptyDir":{}})", R"({"name":"v","volumeType":"EmptyDir","source":null})"},
      {R"({"name":"v","hostPath":{"path":"/var/log"}})", R"({"name":"v","volumeType":"HostPath","source":"/var/log"})"},
      {R"({"name":"v","projected":{"sources":[]}})", R"({"name":"v","volumeType":"Projected","source":null})"},
      {R"({"name":"v","downwardAPI":{}})", R"({"name":"v","volumeType":"DownwardAPI","source":null})"},
      {R"({"name":"v","nfs":{"server":"x","path":"/"}})", R"({"name":"v","volumeType":"Other","source":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(to_pod_volume(read_object<Volume>(util::parse_json(c.volume)))), c.record) << c.volume;
}

TEST(PodDetail, FieldsAndDefaults) {
  // The smallest input: scalars become null, empty text or "Unknown", while labels, annotations
  // and the lists stay empty containers and never turn into null here.
  auto bare = to_pod_detail(pod("{}"), {});
  EXPECT_EQ(text(bare),
            R"({"name":"","namespace":"","node":null,"status":"Unknown","ip":null,"qosClass":null,"serviceAccount":null,)"
            R"("labels":{},"annotations":{},"containers":[],"conditions":[],"volumes":[],"events":[],"createdAt":null})");

  // The labels are given as b, a and come out as a, b, in key order. The events are passed in as a
  // separate list, because the Pod object does not hold them.
  auto full = to_pod_detail(
      pod(R"({"metadata":{"name":"p","namespace":"ns","creationTimestamp":"2024-03-04T05:06:07Z","labels":{"b":"2","a":"1"},"annotations":{"n":"v"}},
              "spec":{"serviceAccount":"old","nodeName":"n1","containers":[],"volumes":[{"name":"x","emptyDir":{}}]},
              "status":{"phase":"Running","podIP":"10.1.2.3","qosClass":"Burstable","conditions":[
                {"type":"Ready","status":"False","reason":"ContainersNotReady","message":"m","lastTransitionTime":"2024-03-04T05:06:08.005Z","lastProbeTime":"2024-01-01T00:00:00Z"},
                {"type":"PodScheduled","status":"True"}]}})"),
      {read_object<Event>(util::parse_json(R"({"reason":"Pulled","type":"Normal","involvedObject":{"kind":"Pod","name":"p"},"count":2})"))});
  // Times are rewritten, not copied: "Z" becomes "+00:00" and the 5 ms of the transition time stay
  // as ".005". A condition's lastProbeTime has no place in the record. An event's involvedObject
  // shrinks to its name.
  EXPECT_EQ(text(full),
            R"({"name":"p","namespace":"ns","node":"n1","status":"Running","ip":"10.1.2.3","qosClass":"Burstable",)"
            // The deprecated spec.serviceAccount is not read.
            R"("serviceAccount":null,"labels":{"a":"1","b":"2"},"annotations":{"n":"v"},"containers":[],)"
            R"("conditions":[{"conditionType":"Ready","status":"False","reason":"ContainersNotReady","message":"m","lastTransition":"2024-03-04T05:06:08.005+00:00"},)"
            R"({"conditionType":"PodScheduled","status":"True","reason":null,"message":null,"lastTransition":null}],)"
            R"("volumes":[{"name":"x","volumeType":"EmptyDir","source":null}],)"
            R"("events":[{"reason":"Pulled","message":null,"eventType":"Normal","involvedObject":"p","firstTimestamp":null,"lastTimestamp":null,"count":2}],)"
            R"("createdAt":"2024-03-04T05:06:07+00:00"})");
}

// The feed's pod view: the list's row with the keys the page's cache reads, for a page and for one object.
TEST(PodFeedView, TheRowWithItsKeys) {
  // The view is looked up by the singular kind name; an unknown name, the plural included, gives a
  // null pointer. The ASSERT has to stop the test before the pointer is used below.
  const auto* view = kube::find_feed_view("pod");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(kube::find_feed_view("pods"), nullptr);
  const std::string object =
      R"({"metadata":{"name":"p","namespace":"ns","uid":"u1","resourceVersion":"7","creationTimestamp":"2024-03-04T05:06:07Z","labels":{"a":"b"}},)"
      R"("spec":{"containers":[{"name":"c"}]},"status":{"phase":"Running"}})";
  // The row comes from the list's own converter, so this test fixes that both agree and leaves the
  // row's content to the cases above. The age of a 2024 object is in whole days, so the short time
  // between the two conversions does not normally show.
  const std::string row = text(to_pod_info(pod(object.c_str())));
  // Of the metadata, five keys are kept and the labels are dropped, although the object has them.
  const std::string expected =
      R"({"metadata":{"name":"p","namespace":"ns","uid":"u1","resourceVersion":"7","creationTimestamp":"2024-03-04T05:06:07Z"},"view":)" + row + "}";
  std::string one;
  view->write_object(object, one);
  EXPECT_EQ(one, expected);

  std::string items = "[earlier]";
  std::size_t count = 1;
  auto rest = view->write_page_items(R"({"kind":"PodList","metadata":{"resourceVersion":"9"},"items":[)" + object + "," +
                                         R"({"metadata":{"name":"q"}}]})",
                                     items, count);
  EXPECT_EQ(count, 3u);
  // The second object has just a name, and its metadata is written with that key alone. Absent
  // keys are left out there, whereas the row under "view" writes its absent fields as null.
  EXPECT_EQ(items, "[earlier]," + expected + R"(,{"metadata":{"name":"q"},"view":)" + text(to_pod_info(pod(R"({"metadata":{"name":"q"}})"))) + "}");
  // What comes back still holds the list's own metadata. Its resourceVersion "9" belongs to the
  // list and differs from the "7" of the object in it.
  EXPECT_EQ(rest["metadata"]["resourceVersion"], "9");

  // An object that does not fit (a name that is a number) fails the page whole and leaves what was written.
  EXPECT_THROW(view->write_page_items(R"({"items":[)" + object + R"(,{"metadata":{"name":5}}]})", items, count), kube::KubeError);
  // The first object of the failed page was fine, yet it is not counted: the count moves for a
  // whole page or not at all.
  EXPECT_EQ(count, 3u);
  // Text that breaks off before the JSON ends raises the same error type as an object that does
  // not fit.
  EXPECT_THROW(view->write_page_items(R"({"items":[)", items, count), kube::KubeError);
  // rfind with position 0 can match at the very start alone, so this is a prefix test. It shows
  // that the earlier text is still in front and says nothing about what follows it.
  EXPECT_EQ(items.rfind("[earlier],", 0), 0u);
  EXPECT_EQ(count, 3u);
}

}  // namespace pod_views_cases
