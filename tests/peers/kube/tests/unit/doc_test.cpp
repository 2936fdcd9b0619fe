// The decoded form of stored objects: every value reads back as the tree it was
// made from, lookups find members wherever they are, and absent paths read as absent.
#include <gtest/gtest.h>

#include "doc.hpp"

namespace kube {
namespace doc_cases {

TEST(Doc, EveryValueReadsBackAsItsTree) {
  const json cases[] = {
      json::parse(R"({"a":1,"b":-7,"c":18446744073709551615,"d":1.5,"e":"text","f":true,"g":null,"h":[],"i":{}})"),
      json::parse(R"({"metadata":{"name":"x","labels":{"a/b":"c"}},"spec":{"containers":[{"name":"c","ports":[{"containerPort":80}]}]}})"),
      json::parse(R"([1,"two",[3],{"four":4}])"),
      json("a string with \u00e9 and \"quotes\""),
      json(-9223372036854775807LL - 1),
      json::parse(R"({"same":1,"same2":{"same":2}})"),
  };
  for (const auto& c : cases) {
    Doc d(c);
    EXPECT_EQ(d.root().to_json(), c) << c.dump();
  }
}

TEST(Doc, KeyOrderIsKept) {
  json o = json::parse(R"({"z":1,"a":2,"m":3})");
  Doc d(o);
  EXPECT_EQ(d.root().to_json().dump(), o.dump());
}

TEST(Doc, LookupsAndTheirFallbacks) {
  Doc d(json::parse(R"({"metadata":{"name":"web","labels":{"app":"web"}},"spec":{"replicas":3,"paused":false,
                       "containers":[{"name":"a"},{"name":"b","image":"i:1"}]},"status":{"ratio":0.25}})"));
  auto v = d.root();
  EXPECT_EQ(v["metadata"]["name"].str(), "web");
  EXPECT_EQ(v.path("metadata.labels.app").str(), "web");
  EXPECT_EQ(v["spec"]["replicas"].integer(), 3);
  EXPECT_FALSE(v["spec"]["paused"].boolean(true));
  EXPECT_EQ(v["spec"]["containers"][1]["image"].str(), "i:1");
  EXPECT_DOUBLE_EQ(v["status"]["ratio"].number(), 0.25);
  EXPECT_EQ(v["spec"]["containers"].size(), 2u);
  // Absent, or of another type: the fallback.
  EXPECT_FALSE(v["nothing"].exists());
  EXPECT_FALSE(v.path("spec.containers.name").exists());
  EXPECT_FALSE(v["spec"]["containers"][5].exists());
  EXPECT_EQ(v["metadata"]["name"].integer(42), 42);
  EXPECT_EQ(v["spec"]["replicas"].str("none"), "none");
  EXPECT_EQ(v["missing"]["deeper"]["still"].str("x"), "x");
  std::vector<std::string> names;
  for (auto c : v["spec"]["containers"].elements()) names.emplace_back(c["name"].str());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  std::vector<std::string> keys;
  for (auto [k, x] : v["metadata"].items()) keys.emplace_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "labels"}));
  EXPECT_TRUE(v["metadata"].elements().begin() != v["metadata"].elements().end() ? false : true);
}

TEST(Doc, LongAndUnusualKeysAreKeptInPlace) {
  // Keys past the shared pool's length limit are written inside the document.
  std::string long_key(200, 'k');
  json o = {{long_key, 1}, {"", 2}, {"caf\u00e9", 3}};
  Doc d(o);  // a view reads the document it came from: the Doc stays
  auto v = d.root();
  EXPECT_EQ(v[long_key].integer(), 1);
  EXPECT_EQ(v[""].integer(), 2);
  EXPECT_EQ(v["caf\u00e9"].integer(), 3);
}

TEST(Doc, IsAboutAsLargeAsTheText) {
  json pod = json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"bulk-1","namespace":"bench",
    "labels":{"app":"bulk","shard":"1"},"uid":"1d0a8f1e-2b9b-4c1e-9a53-0e1f2a3b4c5d","resourceVersion":"12345"},
    "spec":{"containers":[{"name":"app","image":"tarnowick-test:latest","ports":[{"containerPort":8080,"protocol":"TCP"}]}],
    "restartPolicy":"Always","nodeName":"twk-stand-agent-1"},"status":{"phase":"Running","podIP":"10.42.0.3"}})");
  EXPECT_LE(Doc(pod).size(), pod.dump().size());
}

}  // namespace doc_cases
}  // namespace kube
