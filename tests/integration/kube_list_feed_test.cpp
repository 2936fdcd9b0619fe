// The live list feed as the page reads it, against the stand-in API server:
// lists sent page by page, changes in batches, the objects as a view's records,
// and what it does across a 410 and a server that goes away and comes back.
#include "kube_fixture.hpp"

#include "kube/resource.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kube_list_feed_cases {

using namespace kube_test;
using kube::Scope;

// What the page's cache holds after the messages, by name: a list is the pages from
// "first" to "last" (a list not yet whole shows as far as it came), events change it.
struct Rows {
  std::map<std::string, Json> held, gathering;
  bool whole = false;
  void take(const Json& m) {
    if (m["type"] == "listed") {
      if (m["data"]["first"] == true) gathering.clear();
      for (const auto& item : m["data"]["items"]) gathering[item["metadata"]["name"].get<std::string>()] = item;
      if (m["data"]["last"] == true) {
        held = gathering;
        gathering.clear();
        whole = true;
      } else if (!whole) {
        held = gathering;
      }
    } else if (m["type"] == "events") {
      for (const auto& e : m["data"]) {
        if (e["type"] == "BOOKMARK") continue;
        auto name = e["object"]["metadata"]["name"].get<std::string>();
        if (e["type"] == "DELETED") held.erase(name);
        else held[name] = e["object"];
      }
    }
  }
};

Json target(const std::string& plural, const std::string& ns, std::optional<std::string> view = {}) {
  Json t = {{"group", ""}, {"version", "v1"}, {"plural", plural}, {"namespaced", true}, {"namespace", ns}};
  if (view) t["view"] = *view;
  return t;
}

std::size_t count_of(const std::vector<Json>& messages, const char* type) {
  return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](const Json& m) { return m["type"] == type; }));
}

class ListFeed : public KubeCommands {};

TEST_F(ListFeed, PagesOfFiveHundredAsViewsThenAFreshListAfterItsVersionWentAway) {
  KUBE_PEER_OR_SKIP();
  make_namespace(client_for(kubeconfig, "twk-stand"));
  control_call(control, "POST", "/load?group=&version=v1&plural=pods&namespace=" + ns_ + "&count=1200");
  auto cluster = connect(kubeconfig);
  ASSERT_TRUE(call("k8s_watch_objects", {{"clusterId", cluster}, {"watchId", "pods"}, {"target", target("pods", ns_, "pod")},
                                         {"channel", "__CHANNEL__:61"}})
                  .ok);
  auto is_last = [](const Json& m) { return m["type"] == "listed" && m["data"]["last"] == true; };
  auto all = page->messages_until(61, is_last);
  // A continue token the server expired halfway (another test compacting its history) starts the list
  // again from its first page: the list is the pages from the last first one.
  auto from = std::find_if(all.rbegin(), all.rend(), [](const Json& m) { return m["data"]["first"] == true; });
  ASSERT_NE(from, all.rend());
  std::vector<Json> messages(std::prev(from.base()), all.end());
  std::string seen;
  for (const auto& m : all)
    seen += m["type"].get<std::string>() + (m["type"] == "listed" ? " " + m["data"]["first"].dump() + m["data"]["last"].dump() +
                                                                        m["data"]["relisted"].dump() + std::to_string(m["data"]["items"].size()) + " " +
                                                                        m["data"]["resourceVersion"].get<std::string>() +
                                                                        (m["data"]["items"].empty() ? std::string() : " " + m["data"]["items"][0]["metadata"]["name"].get<std::string>())
                                                                  : "") + "; ";
  ASSERT_EQ(count_of(messages, "listed"), 3u) << seen;
  std::vector<std::size_t> sizes;
  for (const auto& m : messages) {
    EXPECT_EQ(m["type"], "listed");
    EXPECT_EQ(m["data"]["relisted"], false);
    EXPECT_EQ(m["data"]["first"], sizes.empty());
    EXPECT_EQ(m["data"]["last"], sizes.size() == 2);
    sizes.push_back(m["data"]["items"].size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{500, 500, 200}));

  // Each object is the list command's row, with the keys the cache reads.
  auto rows = call("k8s_list_pods", {{"clusterId", cluster}, {"namespace", ns_}});
  ASSERT_TRUE(rows.ok) << rows.value.dump();
  auto listed = run(kube::list_all(*client_, kPods, Scope::in(ns_)));
  ASSERT_EQ(rows.value.size(), 1200u);
  std::size_t i = 0;
  for (const auto& m : messages)
    for (const auto& item : m["data"]["items"]) {
      const auto& meta = listed.items[i]["metadata"];
      EXPECT_EQ(item["metadata"], Json({{"name", meta["name"]}, {"namespace", meta["namespace"]}, {"uid", meta["uid"]},
                                        {"resourceVersion", meta["resourceVersion"]}, {"creationTimestamp", meta["creationTimestamp"]}}));
      EXPECT_EQ(item["view"], rows.value[i]) << i;
      ++i;
    }

  // A change comes as the view too (the stand-in changes the first pod in name order).
  control_call(control, "POST", "/generate?group=&version=v1&plural=pods&namespace=" + ns_ + "&count=1");
  auto changed = page->messages_until(61, [](const Json& m) { return m["type"] == "events" && m.dump().find("MODIFIED") != std::string::npos; });
  Json event;
  for (const auto& e : changed.back()["data"])
    if (e["type"] == "MODIFIED") event = e;
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event["object"]["metadata"]["name"], "bulk-0");
  EXPECT_EQ(event["object"]["view"]["name"], "bulk-0");
  EXPECT_FALSE(event["object"].contains("spec"));

  // Loading objects in place drops the history the watch stood on (a 410): the list comes again, flagged.
  control_call(control, "POST", "/load?group=&version=v1&plural=pods&namespace=" + ns_ + "&count=600&prefix=more-");
  auto again = page->messages_until(61, [](const Json& m) { return m["type"] == "listed" && m["data"]["relisted"] == true && m["data"]["last"] == true; });
  Rows model;
  for (const auto& m : again) model.take(m);
  EXPECT_EQ(model.held.size(), 1800u);
  std::vector<Json> relisted;
  for (const auto& m : again)
    if (m["type"] == "listed" && m["data"]["relisted"] == true) relisted.push_back(m);
  ASSERT_FALSE(relisted.empty());
  EXPECT_EQ(relisted.front()["data"]["first"], true);
  auto last_first = std::find_if(relisted.rbegin(), relisted.rend(), [](const Json& m) { return m["data"]["first"] == true; });
  EXPECT_EQ(std::distance(relisted.rbegin(), last_first) + 1, 4);
  EXPECT_TRUE(call("k8s_stop_watch_objects", {{"watchId", "pods"}}).ok);
}

TEST_F(ListFeed, ChangesComeInBatchesInTheirOrder) {
  KUBE_PEER_OR_SKIP();
  make_namespace(client_for(kubeconfig, "twk-stand"));
  control_call(control, "POST", "/load?group=&version=v1&plural=configmaps&namespace=" + ns_ + "&count=20");
  auto cluster = connect(kubeconfig);
  ASSERT_TRUE(call("k8s_watch_objects", {{"clusterId", cluster}, {"watchId", "cms"}, {"target", target("configmaps", ns_)},
                                         {"channel", "__CHANNEL__:62"}})
                  .ok);
  page->messages_until(62, [](const Json& m) { return m["type"] == "listed" && m["data"]["last"] == true; });
  control_call(control, "POST", "/generate?group=&version=v1&plural=configmaps&namespace=" + ns_ + "&count=400&rate=0");
  // The last change made is "399".
  auto messages = page->messages_until(62, [](const Json& m) {
    return m["type"] == "events" && m.dump().find(R"("tarnowick.test/change":"399")") != std::string::npos;
  });
  std::vector<std::string> changes;
  for (const auto& m : messages)
    if (m["type"] == "events")
      for (const auto& e : m["data"])
        if (e["type"] == "MODIFIED") changes.push_back(e["object"]["metadata"]["annotations"]["tarnowick.test/change"]);
  ASSERT_EQ(changes.size(), 400u);
  // Whole objects without a view, every change once, in the order they were made, in fewer messages than changes.
  for (std::size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i], std::to_string(i));
  EXPECT_LT(count_of(messages, "events"), 100u);
  EXPECT_EQ(count_of(messages, "error"), 0u);
  EXPECT_TRUE(call("k8s_stop_watch_objects", {{"watchId", "cms"}}).ok);
}

// A server that goes away ends the feed with an error; one started on its address
// again is fed from where the rows stood (resumed, or listed afresh when it has no
// history to resume from), and the rows come out as the server has them.
TEST_F(ListFeed, AServerThatComesBack) {
  KUBE_PEER_OR_SKIP();
  const auto dir = ::testing::TempDir() + "feed-standin-" + std::to_string(::getpid());
  std::filesystem::remove_all(dir);
  PrivateStandin server(dir);
  ASSERT_TRUE(server.start());
  auto client = client_for(server.kubeconfig(), "twk-stand");
  run(kube::create(*client, kNamespaces, Scope::cluster(), Json{{"metadata", {{"name", "feed"}}}}));
  run(kube::create(*client, kConfigMaps, Scope::in("feed"), Json{{"metadata", {{"name", "a"}}}}));
  auto cluster = connect(server.kubeconfig());

  auto watch = [&](std::uint32_t channel, const std::string& id, Json t) {
    auto started = call("k8s_watch_objects", {{"clusterId", cluster}, {"watchId", id}, {"target", t},
                                              {"channel", "__CHANNEL__:" + std::to_string(channel)}});
    EXPECT_TRUE(started.ok) << started.value.dump();
  };
  watch(63, "before", target("configmaps", "feed"));
  Rows rows;
  for (const auto& m : page->messages_until(63, [](const Json& m) { return m["type"] == "listed" && m["data"]["last"] == true; }))
    rows.take(m);
  // A new namespace holds its root certificate's config map (made by its controller, maybe
  // after "a"), as a cluster's does: the rows are compared by the names the test made.
  auto names = [&rows] {
    std::vector<std::string> out;
    for (const auto& [name, object] : rows.held)
      if (name != "kube-root-ca.crt") out.push_back(name);
    return out;
  };
  ASSERT_EQ(names(), std::vector<std::string>{"a"});
  std::uint64_t newest = 0;
  for (const auto& [name, object] : rows.held)
    newest = std::max<std::uint64_t>(newest, std::stoull(object["metadata"]["resourceVersion"].get<std::string>()));
  const auto version = std::to_string(newest);

  server.stop();
  auto ended = page->messages_until(63, [](const Json& m) { return m["type"] == "error"; });
  ASSERT_EQ(ended.back()["type"], "error");
  ASSERT_TRUE(server.start());
  run(kube::create(*client, kConfigMaps, Scope::in("feed"), Json{{"metadata", {{"name", "b"}}}}));

  // As the page does: the watch again from the version its rows stand at.
  auto resumed = target("configmaps", "feed");
  resumed["resourceVersion"] = version;
  watch(64, "after", resumed);
  for (const auto& m : page->messages_until(64, [](const Json& m) { return m.dump().find(R"("name":"b")") != std::string::npos; }))
    rows.take(m);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(call("k8s_stop_watch_objects", {{"watchId", "after"}}).ok);
  server.stop();
  std::filesystem::remove_all(dir);
}

}  // namespace kube_list_feed_cases
