// The event commands as the page calls them, against the stand-in API server:
// one object's Events listed once, and the live watch of a namespace's Events
// in batches, checked against what kubectl reads.
#include "kube_fixture.hpp"

#include "commands/k8s/event.hpp"
#include "kube/resource.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace kube_event_commands_cases {

using namespace kube_test;
using kube::Scope;

// A page that can go away, as a page does when the user leaves it.
class LeavingPage : public TextPage {
 public:
  bool gone() const override { return gone_; }
  void leave() { gone_ = true; }

 private:
  std::atomic<bool> gone_{false};
};

class EventCommands : public KubeCommands {
 protected:
  void SetUp() override {
    page = leaving;
    KubeCommands::SetUp();
    commands::k8s::register_event_commands(table);
  }
  void open(const std::string& kubeconfig) {
    make_namespace(client_for(kubeconfig, "twk-stand"));
    cluster_ = connect(kubeconfig);
  }
  Json event(const std::string& name, Json involved, Json fields) {
    Json e = {{"metadata", {{"name", name}}}, {"involvedObject", std::move(involved)}};
    e.update(fields);
    return run(kube::create(*client_, kEvents, Scope::in(ns_), std::move(e)));
  }
  // Every record the watch on `channel` has sent, in order; each message must be a batch.
  std::vector<Json> records_on(std::uint32_t channel, std::size_t at_least) {
    auto messages = leaving->messages_when(channel, [&](const std::vector<Json>& all) {
      std::size_t total = 0;
      for (const auto& m : all) total += m["data"].size();
      return total >= at_least && !all.empty();
    });
    std::vector<Json> records;
    for (const auto& m : messages) {
      EXPECT_EQ(m["type"], "batch") << m.dump().substr(0, 200);
      EXPECT_FALSE(m["data"].empty()) << "an empty batch";
      for (const auto& r : m["data"]) records.push_back(r);
    }
    return records;
  }
  std::shared_ptr<LeavingPage> leaving = std::make_shared<LeavingPage>();
  std::string cluster_;
};

TEST_F(EventCommands, OneObjectsEventsAsKubectlListsThem) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  auto scope = Scope::in(ns_);
  auto first = run(kube::create(*client_, kConfigMaps, scope, Json{{"metadata", {{"name", "cfg"}}}}));
  const std::string old_uid = first["metadata"]["uid"];
  Json about_old = {{"kind", "ConfigMap"}, {"name", "cfg"}, {"namespace", ns_}, {"uid", old_uid}};
  event("cfg.1", about_old,
        {{"reason", "Created"}, {"message", "made \"cfg\""}, {"type", "Normal"}, {"count", 3},
         {"firstTimestamp", "2024-05-01T10:00:00Z"}, {"lastTimestamp", "2024-05-01T12:00:05+02:00"}});
  // Written through the newer events API: only eventTime, no count, no reason.
  event("cfg.2", about_old, {{"eventTime", "2024-05-01T10:00:00.000001Z"}, {"type", "Warning"}, {"message", "m"},
                             {"reportingComponent", "x"}, {"reportingInstance", "y"}, {"action", "Sync"}});
  // A Secret of the same name is another object.
  event("cfg.3", {{"kind", "Secret"}, {"name", "cfg"}, {"namespace", ns_}, {"uid", old_uid}}, {{"reason", "Other"}});
  // The map made again under its name: its events are not the old one's.
  run(kube::remove(*client_, kConfigMaps, scope, "cfg"));
  auto again = run(kube::create(*client_, kConfigMaps, scope, Json{{"metadata", {{"name", "cfg"}}}}));
  const std::string new_uid = again["metadata"]["uid"];
  event("cfg.4", {{"kind", "ConfigMap"}, {"name", "cfg"}, {"namespace", ns_}, {"uid", new_uid}}, {{"reason", "Updated"}});

  auto list = [&](const std::string& name, const std::string& kind, const std::string& uid) {
    return call("k8s_list_resource_events", {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceName", name},
                                              {"resourceKind", kind}, {"resourceUid", uid}});
  };
  auto old_events = list("cfg", "ConfigMap", old_uid);
  ASSERT_TRUE(old_events.ok) << old_events.value.dump();
  // Every field present, in the record's order; instants in UTC with "+00:00" and only the digits they need.
  EXPECT_EQ(old_events.value.dump(),
            R"([{"reason":"Created","message":"made \"cfg\"","eventType":"Normal","involvedObject":"cfg",)"
            R"("firstTimestamp":"2024-05-01T10:00:00+00:00","lastTimestamp":"2024-05-01T10:00:05+00:00","count":3},)"
            R"({"reason":null,"message":"m","eventType":"Warning","involvedObject":"cfg","firstTimestamp":null,)"
            R"("lastTimestamp":null,"count":null}])");
  auto new_events = list("cfg", "ConfigMap", new_uid);
  ASSERT_TRUE(new_events.ok) << new_events.value.dump();
  ASSERT_EQ(new_events.value.size(), 1u);
  EXPECT_EQ(new_events.value[0]["reason"], "Updated");

  // kubectl's selection of the same object holds the same Events, in the same order.
  auto theirs = util::parse_json(kubectl(kubeconfig, {"get", "events", "-n", ns_, "-o", "json", "--field-selector",
                                                      "involvedObject.name=cfg,involvedObject.kind=ConfigMap,involvedObject.uid=" + old_uid}))["items"];
  ASSERT_EQ(theirs.size(), old_events.value.size());
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    EXPECT_EQ(old_events.value[i]["message"], theirs[i]["message"]);
    EXPECT_EQ(old_events.value[i]["eventType"], theirs[i]["type"]);
  }

  // A value holding "," or "=" stays one value: it selects nothing rather than more.
  using Selection = std::tuple<std::string, std::string, std::string>;
  for (const auto& [name, kind, uid] : std::vector<Selection>{{"cfg", "ConfigMap,involvedObject.kind=Secret", old_uid},
                                                              {"cfg,involvedObject.uid=" + old_uid, "ConfigMap", new_uid},
                                                              {"", "", ""}}) {
    auto none = list(name, kind, uid);
    EXPECT_TRUE(none.ok) << none.value.dump();
    EXPECT_EQ(none.value, Json::array()) << name << " " << kind << " " << uid;
  }

  auto unknown = call("k8s_list_resource_events", {{"clusterId", "kube-0"}, {"namespace", ns_}, {"resourceName", "cfg"},
                                                   {"resourceKind", "ConfigMap"}, {"resourceUid", old_uid}});
  EXPECT_EQ(unknown.value, Json({{"type", "ClusterNotFound"}, {"message", "kube-0"}}));
  auto missing = call("k8s_list_resource_events",
                      {{"clusterId", cluster_}, {"namespace", ns_}, {"resourceName", "cfg"}, {"resourceKind", "ConfigMap"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "invalid args `resourceUid` for command `k8s_list_resource_events`: command "
                           "k8s_list_resource_events missing required key resourceUid");
}

TEST_F(EventCommands, WatchSendsTheListThenChangesAndRelistsAfterExpiry) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  event("early", {{"kind", "Pod"}, {"name", "web-0"}}, {{"reason", "Scheduled"}, {"count", 1}});
  auto started = call("k8s_watch_events", {{"clusterId", cluster_}, {"namespace", ns_}, {"channel", "__CHANNEL__:41"}});
  ASSERT_TRUE(started.ok) << started.value.dump();
  EXPECT_TRUE(started.value.is_null());
  auto listed = records_on(41, 1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["reason"], "Scheduled");

  // 300 Events put in place at once: the server forgets the history the watch stood on (410), and the
  // watch lists afresh and goes on instead of ending.
  control_call(control, "POST", "/load?version=v1&plural=events&namespace=" + ns_ + "&count=300&prefix=bulk-");
  auto after_load = records_on(41, 1 + 301);
  ASSERT_EQ(after_load.size(), 1u + 301u);
  auto theirs = util::parse_json(kubectl(kubeconfig, {"get", "events", "-n", ns_, "-o", "json"}))["items"];
  ASSERT_EQ(theirs.size(), 301u);
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    EXPECT_EQ(after_load[1 + i]["reason"], theirs[i]["reason"]);
    EXPECT_EQ(after_load[1 + i]["involvedObject"], theirs[i]["involvedObject"]["name"]);
  }

  // A raised count arrives again as a record of its own; a deletion sends nothing.
  auto bump = [&](const std::string& name, int count) {
    run(kube::patch(*client_, kEvents, Scope::in(ns_), name, Json{{"count", count}}.dump()));
  };
  bump("bulk-5", 7);
  run(kube::remove(*client_, kEvents, Scope::in(ns_), "bulk-6"));
  bump("bulk-7", 9);
  auto changed = records_on(41, 302 + 2);
  ASSERT_EQ(changed.size(), 302u + 2u);
  EXPECT_EQ(changed[302]["count"], 7);
  EXPECT_EQ(changed[303]["count"], 9);

  // A second watch of the same key replaces the first: the stop of that key ends the one left.
  ASSERT_TRUE(call("k8s_watch_events", {{"clusterId", cluster_}, {"namespace", ns_}, {"channel", "__CHANNEL__:42"}}).ok);
  records_on(42, 300);
  bump("bulk-8", 11);
  auto second = records_on(42, 301);
  EXPECT_EQ(second.back()["count"], 11);
  EXPECT_EQ(records_on(41, 0).size(), 304u) << "the replaced watch went on";
  EXPECT_TRUE(leaving->wait_end(41)) << "the replaced watch went on";
  auto stopped = call("k8s_stop_watch_events", {{"clusterId", cluster_}, {"namespace", ns_}});
  EXPECT_TRUE(stopped.ok);
  EXPECT_TRUE(stopped.value.is_null());
  EXPECT_TRUE(leaving->wait_end(42)) << "the stopped watch went on";
  // A stop of a watch that is not there is no error.
  auto again = call("k8s_stop_watch_events", {{"clusterId", cluster_}});
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(again.value.is_null());
}

TEST_F(EventCommands, AWatchEndsAtItsFirstSendOnceItsPageHasGone) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  event("one", {{"kind", "Pod"}, {"name", "web-0"}}, {{"reason", "Scheduled"}});
  ASSERT_TRUE(call("k8s_watch_events", {{"clusterId", cluster_}, {"namespace", ns_}, {"channel", "__CHANNEL__:43"}}).ok);
  records_on(43, 1);
  leaving->leave();
  // Nothing is sent until an Event comes: then the send fails, the watch ends and lets its channel go.
  EXPECT_FALSE(leaving->wait_end(43, std::chrono::seconds(1)));
  event("two", {{"kind", "Pod"}, {"name", "web-0"}}, {{"reason", "Pulled"}});
  EXPECT_TRUE(leaving->wait_end(43)) << "the watch of a page that has gone went on";
}

TEST_F(EventCommands, AnEmptyNamespaceIsRefusedAndAnUnknownClusterSaysSo) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  struct Case {
    Json args;
    Json answer;
  } cases[] = {
      {{{"clusterId", "kube-0"}, {"namespace", ns_}, {"channel", "__CHANNEL__:44"}},
       {{"type", "ClusterNotFound"}, {"message", "kube-0"}}},
      {{{"clusterId", cluster_}, {"namespace", ""}, {"channel", "__CHANNEL__:44"}},
       {{"type", "KubeClientError"}, {"message", "A non-empty name is required"}}},
      {{{"clusterId", cluster_}, {"namespace", ns_}},
       "invalid args `channel` for command `k8s_watch_events`: command k8s_watch_events missing required key channel"},
  };
  for (auto& c : cases) {
    auto a = call("k8s_watch_events", c.args);
    EXPECT_FALSE(a.ok) << c.args.dump();
    EXPECT_EQ(a.value, c.answer) << c.args.dump();
  }
}

}  // namespace kube_event_commands_cases
