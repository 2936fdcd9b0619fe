// What a read answers in: the form an Accept header picks, the YAML writer, the
// ages and JSONPath of printer cells, and the printer of pods (its STATUS and
// RESTARTS columns are what `kubectl get pods` users read first).
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "body.hpp"
#include "jsonpath.hpp"
#include "kinds.hpp"
#include "output.hpp"

namespace kube {
namespace output_cases {

TEST(Output, AcceptPicksTheForm) {
  // Three alternatives in one header, the newer Table version first and plain JSON last. A row of
  // the table below and the Include checks at the end of the test share it.
  const char* kubectl_table =
      "application/json;as=Table;v=v1;g=meta.k8s.io,application/json;as=Table;v=v1beta1;g=meta.k8s.io,application/json";
  struct Case {
    const char* accept;
    // Whether the read answers a list. It decides which partial form fits:
    // PartialObjectMetadataList for a list, PartialObjectMetadata for a single object.
    bool list;
    std::optional<Form> form;  // nullopt: 406
  };
  const Case cases[] = {
      {"", false, Form::json},
      {"*/*", true, Form::json},
      {"application/json", false, Form::json},
      {kubectl_table, true, Form::table},
      {"application/json;as=Table;v=v1beta1;g=meta.k8s.io", false, Form::table},
      {"application/yaml", false, Form::yaml},
      {"application/json;as=PartialObjectMetadataList;v=v1;g=meta.k8s.io", true, Form::partial},
      {"application/json;as=PartialObjectMetadata;v=v1;g=meta.k8s.io", false, Form::partial},
      // A form that does not fit falls through to the next one named.
      {"application/json;as=PartialObjectMetadata;v=v1;g=meta.k8s.io,application/json", true, Form::json},
      {"application/vnd.kubernetes.protobuf,application/json", false, Form::json},
      {"application/json;as=Table;v=v2;g=meta.k8s.io", false, std::nullopt},
      {"text/html", false, std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh Reply for each row, so that a 406 left by one row cannot satisfy the check of the
    // next.
    Reply refusal;
    auto out = choose_output(c.accept, "", c.list, refusal);
    // This has to be an ASSERT: the branch below reads *c.form as soon as out holds a value, and
    // that would be an empty optional if the two disagreed.
    ASSERT_EQ(out.has_value(), c.form.has_value()) << c.accept;
    if (out) {
      EXPECT_EQ(out->form, *c.form) << c.accept;
    } else {
      EXPECT_EQ(refusal.status, 406) << c.accept;
    }
  }
  Reply refusal;
  // The loop has already asserted that this header gives a value for a list, so the results are
  // used without another check. The second argument sets how much of each object goes along with
  // its table row; an empty one means metadata.
  EXPECT_EQ(choose_output(kubectl_table, "Object", true, refusal)->include, Include::object);
  EXPECT_EQ(choose_output(kubectl_table, "None", true, refusal)->include, Include::none);
  EXPECT_EQ(choose_output(kubectl_table, "", true, refusal)->include, Include::metadata);
}

TEST(Output, YamlReadsBackAsTheSameJson) {
  // Most of these strings would change type or meaning if written as plain YAML scalars: "true",
  // "12", "null" and "007" would read as other types, "a: b" as a map, " #b" as a comment, and the
  // spaces of " x " would be lost. The writer has to quote them. The empty list, empty map and
  // list within a list check the nesting.
  json o = json::parse(R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"x","labels":{"a":"true"},
    "resourceVersion":"12","creationTimestamp":"2026-01-01T00:00:00Z"},
    "data":{"multi":"line one\nline two\n","empty":"","colon":"a: b","hash":"a #b","lead":"-x","null":"null",
    "num":"007","space":" x "},"list":[1,[2,3],{"k":"v"},[],{}],"z":null,"b":false,"f":1.5})");
  // The comparison below dumps and parses both sides again as nlohmann::json, whose objects
  // compare by content, not by key order. The rfind with position 0 that follows it is a test for
  // a prefix.
  std::string text = to_yaml(o);
  // The same values whatever the order of keys (the YAML sorts them).
  EXPECT_EQ(nlohmann::json::parse(yaml_to_json(text).dump()), nlohmann::json::parse(o.dump())) << text;
  // Keys sorted, lists at their key's depth, as the API server writes YAML.
  EXPECT_EQ(text.rfind("apiVersion: v1\nb: false\ndata:\n", 0), 0u) << text;
  // The inner list [2,3] starts on its parent's dash, and its second item is indented by two to
  // line up with the first. Empty containers have no lines of their own to write, so they stand
  // inline as [] and {}.
  EXPECT_NE(text.find("list:\n- 1\n- - 2\n  - 3\n- k: v\n- []\n- {}\n"), std::string::npos) << text;
}

TEST(Output, AgesAsTheServerRoundsThem) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // The rows sit on both sides of the points where the unit changes. 119 stays in seconds and 120
  // turns to minutes; 125 is 2m5s, but from 10m on the seconds go, so 10799 (179m59s) is 179m.
  // 10800 starts hours, 183600 is 51 hours or 2d3h, and 63158400 is 731 days or 2y1d. One second
  // in the future still counts as 0s, five seconds do not.
  const Case cases[] = {{-5, "<invalid>"}, {-1, "0s"}, {0, "0s"},       {119, "119s"},    {120, "2m"},
                        {125, "2m5s"},     {600, "10m"}, {10799, "179m"}, {10800, "3h"}, {11100, "3h5m"},
                        {28800, "8h"},     {172800, "2d"}, {183600, "2d3h"}, {691200, "8d"}, {63072000, "2y"},
                        {63158400, "2y1d"}, {252288000, "8y"}};
  for (const auto& c : cases) EXPECT_EQ(short_age(c.seconds), c.text) << c.seconds;
  EXPECT_EQ(parse_time("2026-01-01T00:00:00Z"), 1767225600);
  // Text that is not a time gives -1 and no exception, so callers have to look for that value.
  EXPECT_EQ(parse_time("yesterday"), -1);
}

TEST(Output, JsonPathOfPrinterColumns) {
  Doc d(json::parse(R"({"spec":{"size":3,"items":["a","b"]},"status":{"conditions":[
      {"type":"Synced","status":"False"},{"type":"Ready","status":"True"}]}})"));
  // Each value found is dumped as JSON, so strings keep their quotes: the number 3 comes out as 3,
  // the string b as "b" in quotes. This lets the checks tell the types apart.
  auto texts = [&](const char* path) {
    std::vector<std::string> out;
    for (auto v : jsonpath_find(d.root(), path)) out.push_back(v.to_json().dump());
    return out;
  };
  EXPECT_EQ(texts(".spec.size"), (std::vector<std::string>{"3"}));
  // The path may stand in braces, as kubectl writes it, or bare, as in the line above.
  EXPECT_EQ(texts("{.spec.items[1]}"), (std::vector<std::string>{"\"b\""}));
  EXPECT_EQ(texts(".spec.items[*]"), (std::vector<std::string>{"\"a\"", "\"b\""}));
  // The filter looks at both conditions and keeps the second, whose type is Ready, so only its
  // status comes back.
  EXPECT_EQ(texts(R"(.status.conditions[?(@.type=="Ready")].status)"), (std::vector<std::string>{"\"True\""}));
  // A missing key, like the index past the end below, finds nothing and is not an error.
  EXPECT_EQ(texts(".status.missing"), (std::vector<std::string>{}));
  EXPECT_EQ(texts(".spec.items[9]"), (std::vector<std::string>{}));
}

// The pod printer's cells for a pod in a given state: READY, STATUS, RESTARTS.
struct PodCase {
  // Also the source of the test's name, so two cases must still differ once their punctuation has
  // become underscores.
  const char* behaviour;
  const char* pod;
  const char* ready;
  const char* status;
  // JSON rather than text, because the cell is a plain number such as 0, or a string such as "4
  // (5m ago)" when the time of the last restart is known.
  json restarts;
};

class PodPrinter : public ::testing::TestWithParam<PodCase> {};

TEST_P(PodPrinter, Cells) {
  KindTable kinds;
  const Kind* pods = kinds.find("", "v1", "pods");
  json pod = json::parse(GetParam().pod);
  // Name and creation time are the same for each case, so the table leaves them out. They go in
  // before the Doc is built from the pod. Only "terminating" brings metadata of its own, and these
  // lines add to it.
  pod["metadata"]["name"] = "p";
  pod["metadata"]["creationTimestamp"] = "2026-01-01T00:00:00Z";
  Doc d(pod);
  // The clock is fixed one hour after creation. That is 3600 seconds, which short_age gives as 60m
  // since hours start at 10800. A finishedAt of 00:55 is 5m ago by the same clock.
  PrintTime t{parse_time("2026-01-01T01:00:00Z")};
  json cells = pods->hooks->printer->cells(d.root(), t);
  EXPECT_EQ(cells[1], GetParam().ready);
  EXPECT_EQ(cells[2], GetParam().status);
  EXPECT_EQ(cells[3], GetParam().restarts);
  EXPECT_EQ(cells[4], "60m");
}

// READY counts ready containers against those in the spec, so a pod without containerStatuses
// still shows 0/1. STATUS starts from the phase and gives way to something more telling:
// status.reason (Evicted), a waiting or terminated reason, ExitCode:3 where no reason is given, an
// Init: form while init containers are unfinished, and Terminating once deletionTimestamp is set,
// even at 1/1. A failed init container shows its own restarts, 2 here.
const PodCase kPods[] = {
    {"pending", R"({"spec":{"containers":[{"name":"a"}]},"status":{"phase":"Pending"}})", "0/1", "Pending", 0},
    {"running and ready",
     R"({"spec":{"containers":[{"name":"a"},{"name":"b"}]},"status":{"phase":"Running","containerStatuses":[
        {"name":"a","ready":true,"restartCount":0,"state":{"running":{}}},
        {"name":"b","ready":false,"restartCount":0,"state":{"running":{}}}]}})",
     "1/2", "Running", 0},
    {"crash loop with its last restart",
     R"({"spec":{"containers":[{"name":"a"}]},"status":{"phase":"Running","containerStatuses":[
        {"name":"a","ready":false,"restartCount":4,"state":{"waiting":{"reason":"CrashLoopBackOff"}},
         "lastState":{"terminated":{"exitCode":1,"finishedAt":"2026-01-01T00:55:00Z"}}}]}})",
     "0/1", "CrashLoopBackOff", "4 (5m ago)"},
    {"image pull",
     R"({"spec":{"containers":[{"name":"a"}]},"status":{"phase":"Pending","containerStatuses":[
        {"name":"a","ready":false,"restartCount":0,"state":{"waiting":{"reason":"ImagePullBackOff"}}}]}})",
     "0/1", "ImagePullBackOff", 0},
    {"completed",
     R"({"spec":{"containers":[{"name":"a"}]},"status":{"phase":"Succeeded","containerStatuses":[
        {"name":"a","ready":false,"restartCount":0,"state":{"terminated":{"exitCode":0,"reason":"Completed"}}}]}})",
     "0/1", "Completed", 0},
    {"exit code without a reason",
     R"({"spec":{"containers":[{"name":"a"}]},"status":{"phase":"Failed","containerStatuses":[
        {"name":"a","restartCount":0,"state":{"terminated":{"exitCode":3}}}]}})",
     "0/1", "ExitCode:3", 0},
    {"init container running",
     R"({"spec":{"initContainers":[{"name":"i"}],"containers":[{"name":"a"}]},"status":{"phase":"Pending",
        "initContainerStatuses":[{"name":"i","restartCount":0,"state":{"running":{}}}],
        "containerStatuses":[{"name":"a","restartCount":0,"state":{"waiting":{"reason":"PodInitializing"}}}]}})",
     "0/1", "Init:0/1", 0},
    {"init container failed",
     R"({"spec":{"initContainers":[{"name":"i"}],"containers":[{"name":"a"}]},"status":{"phase":"Pending",
        "initContainerStatuses":[{"name":"i","restartCount":2,"state":{"terminated":{"exitCode":1,"reason":"Error"}}}]}})",
     "0/1", "Init:Error", 2},
    {"terminating",
     R"({"metadata":{"deletionTimestamp":"2026-01-01T00:59:00Z"},"spec":{"containers":[{"name":"a"}]},
        "status":{"phase":"Running","containerStatuses":[{"name":"a","ready":true,"restartCount":0,"state":{"running":{}}}]}})",
     "1/1", "Terminating", 0},
    {"evicted", R"({"spec":{"containers":[{"name":"a"}]},"status":{"phase":"Failed","reason":"Evicted"}})", "0/1", "Evicted", 0},
};

// gtest takes only letters, digits and underscores in these names, so "image pull" becomes
// image_pull. The cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Table, PodPrinter, ::testing::ValuesIn(kPods), [](const auto& info) {
  std::string n;
  for (const char* c = info.param.behaviour; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
});

}  // namespace output_cases
}  // namespace kube
