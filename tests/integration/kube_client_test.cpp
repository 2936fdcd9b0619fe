// The cluster client and the cluster commands against the stand-in API server
// (scripts/peers: TARNOWICK_TEST_KUBECONFIG, TARNOWICK_TEST_KUBE_CONTROL).
#include "kube_fixture.hpp"

#include "commands/k8s/cluster.hpp"
#include "commands/k8s/namespace.hpp"
#include "commands/k8s/overview.hpp"
#include "commands/k8s/watch.hpp"
#include "dispatch/command_table.hpp"
#include "kube/api_discovery.hpp"
#include "kube/error.hpp"
#include "kube/resource.hpp"
#include "kube/settings.hpp"
#include "kube/typed_list.hpp"
#include "kube/watch.hpp"
#include "state/app_state.hpp"
#include "util/http.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <thread>

namespace kube_client_cases {

using engine_test::run;
using kube::Kind;
using kube::KubeError;
using kube::Scope;
using util::Json;

using namespace kube_test;

// One pass per kubeconfig context, with the context name streamed into the checks so a failure
// tells which credential broke. Two requests go through the same client, so the credential has to
// work for a resource list as well as for the version call.
TEST_F(KubeStandin, EveryWayOfSigningIn) {
  KUBE_PEER_OR_SKIP();
  for (std::string context : {"twk-stand", "twk-stand-token", "twk-stand-token-file", "twk-stand-basic", "twk-stand-exec"}) {
    auto client = client_for(kubeconfig, context);
    auto version = run(kube::server_version(*client));
    EXPECT_TRUE(version["gitVersion"].is_string()) << context;
    auto listed = run(kube::list_all(*client, kNamespaces, Scope::cluster()));
    EXPECT_FALSE(listed.items.empty()) << context;
  }
}

TEST_F(KubeStandin, ErrorsCarryTheServersStatus) {
  KUBE_PEER_OR_SKIP();
  auto admin = client_for(kubeconfig, "twk-stand");
  auto missing = error_of(kube::get(*admin, kPods, Scope::in("default"), "no-such-pod"));
  EXPECT_EQ(missing.status(), 404);
  EXPECT_EQ(missing.reason(), "NotFound");
  // rfind with position 0 gives 0 just when the text starts with the prefix. The comparison stops
  // at the opening bracket, so what follows it in the message is left unchecked.
  EXPECT_EQ(std::string(missing.what()).rfind("ApiError: pods \"no-such-pod\" not found: NotFound (", 0), 0u) << missing.what();

  // The viewer signs in successfully but may not create namespaces, which gives 403. The wrong
  // token further down is not recognised at all, which gives 401.
  auto viewer = client_for(kubeconfig, "twk-stand-viewer");
  auto forbidden = error_of(kube::create(*viewer, kNamespaces, Scope::cluster(), Json{{"metadata", {{"name", "nope"}}}}));
  EXPECT_EQ(forbidden.status(), 403);
  EXPECT_EQ(forbidden.reason(), "Forbidden");

  // The settings are loaded from a working context and then one field is changed, so the token is
  // the sole reason the request fails.
  auto settings = kube::load_client_settings(std::string("twk-stand-token"), kubeconfig);
  settings.token = "wrong-token";
  auto stranger = kube::Client::create(settings);
  auto unauthorized = error_of(kube::server_version(*stranger));
  EXPECT_EQ(unauthorized.status(), 401);
  // The message ends up in front of users and in logs, so the refused token must not be repeated
  // in it.
  EXPECT_EQ(std::string(unauthorized.what()).find("wrong-token"), std::string::npos);

  // With no listener there is no HTTP answer to take a status from, so the failure is told apart
  // by its kind and by the "ServiceError: " prefix instead.
  settings.server.port = 1;  // nothing listens there
  auto unreachable = error_of(kube::server_version(*kube::Client::create(settings)));
  EXPECT_EQ(unreachable.kind(), kube::ErrorKind::service);
  EXPECT_EQ(std::string(unreachable.what()).rfind("ServiceError: ", 0), 0u) << unreachable.what();
}

TEST_F(KubeStandin, ExecPluginRunsAgainAfterItsTokenIsRefused) {
  KUBE_PEER_OR_SKIP();
  auto client = client_for(kubeconfig, "twk-stand-exec");
  // This first request makes the client run the plugin and keep its token. Without it the request
  // after the rotation would be the plugin's first run and would prove nothing about a refused
  // token.
  run(kube::server_version(*client));
  control_call(control, "POST", "/tokens/rotate?user=twk-exec");
  // The cached token is refused now; the client asks the plugin once more.
  auto version = run(kube::server_version(*client));
  EXPECT_TRUE(version.contains("gitVersion"));
}

TEST_F(KubeStandin, CrudPatchAndNamesAsOneSegment) {
  KUBE_PEER_OR_SKIP();
  auto client = client_for(kubeconfig, "twk-stand");
  make_namespace(client);
  auto scope = Scope::in(ns_);
  auto made = run(kube::create(*client, kConfigMaps, scope,
                               Json{{"metadata", {{"name", "settings"}}}, {"data", {{"a", "1"}}}}));
  EXPECT_EQ(made["metadata"]["name"], "settings");

  // No options are given, so this uses the default patch type with a partial object. Key "a" has
  // to survive it: the JSON patch that follows removes /data/a, and a JSON patch "remove" fails
  // when its path does not exist.
  auto merged = run(kube::patch(*client, kConfigMaps, scope, "settings", R"({"data":{"b":"2"}})"));
  EXPECT_EQ(merged["data"]["b"], "2");
  auto json_patched = run(kube::patch(*client, kConfigMaps, scope, "settings", R"([{"op":"remove","path":"/data/a"}])",
                                      {.type = kube::PatchType::json}));
  EXPECT_FALSE(json_patched["data"].contains("a"));
  // Server-side apply records who owns which fields. Force makes the apply take over fields held
  // by another manager, where it would otherwise be refused with a conflict.
  auto applied = run(kube::patch(*client, kConfigMaps, scope, "settings",
                                 R"({"apiVersion":"v1","kind":"ConfigMap","metadata":{"name":"settings"},"data":{"c":"3"}})",
                                 {.type = kube::PatchType::apply, .force = true}));
  bool ours = false;
  // The object can list several managers, one for each way it was written, so a single entry under
  // the client's own name is enough.
  for (const auto& m : applied["metadata"]["managedFields"]) ours |= m.value("manager", "") == "tarnowick";
  EXPECT_TRUE(ours);

  // A name holding "/" stays one segment: it names no other object.
  auto odd = error_of(kube::get(*client, kConfigMaps, scope, "../settings"));
  EXPECT_NE(odd.status(), 200);
  // ".." has no slash to escape, and as a path segment it means the parent, so escaping alone
  // cannot keep it a name. It is expected to fail as a request error, not as an answer about some
  // object.
  EXPECT_EQ(error_of(kube::get(*client, kConfigMaps, scope, "..")).kind(), kube::ErrorKind::request);

  run(kube::remove(*client, kConfigMaps, scope, "settings"));
  EXPECT_EQ(error_of(kube::get(*client, kConfigMaps, scope, "settings")).status(), 404);
}

TEST_F(KubeStandin, ListsFollowContinueTokens) {
  KUBE_PEER_OR_SKIP();
  auto client = client_for(kubeconfig, "twk-stand");
  make_namespace(client);
  // The index runs from 0 to 6, so 0, 2, 4 and 6 are labelled "even" and 1, 3 and 5 "odd".
  for (int i = 0; i < 7; ++i)
    run(kube::create(*client, kConfigMaps, Scope::in(ns_),
                     Json{{"metadata", {{"name", "cm" + std::to_string(i)}, {"labels", {{"set", i % 2 ? "odd" : "even"}}}}}}));
  kube::ListOptions options;
  // Eight objects at three to a page come as 3, 3 and 2, so list_all has to follow the continue
  // token twice. Stopping after the first page would give 3 items.
  options.limit = 3;
  auto all = run(kube::list_all(*client, kConfigMaps, Scope::in(ns_), options));
  EXPECT_EQ(all.items.size(), 8u) << "the seven and the namespace's own kube-root-ca.crt";
  EXPECT_FALSE(all.resource_version.empty());
  kube::ListOptions odd;
  // The selector matches the three odd ones. The namespace's own kube-root-ca.crt does not carry
  // the "set" label and drops out here, though it counts in the full list above.
  odd.label_selector = kube::selector_term("set", "odd");
  EXPECT_EQ(run(kube::list_all(*client, kConfigMaps, Scope::in(ns_), odd)).items.size(), 3u);
}

TEST_F(KubeStandin, WatchSeesChangesAndListsAgainAfterCompaction) {
  KUBE_PEER_OR_SKIP();
  auto client = client_for(kubeconfig, "twk-stand");
  make_namespace(client);
  auto scope = Scope::in(ns_);
  run(kube::create(*client, kConfigMaps, scope, Json{{"metadata", {{"name", "before"}}}}));
  // Without a starting version the watcher lists first, and its first update is that list. The
  // later watcher in this test is given a version and so starts by watching.
  kube::Watcher watcher(client, kConfigMaps, scope);
  auto first = run(watcher.next());
  ASSERT_EQ(first.type, kube::WatchUpdate::Type::listed);
  EXPECT_FALSE(first.relisted);
  EXPECT_EQ(first.items.size(), 2u) << "\"before\" and the namespace's own kube-root-ca.crt";

  // Both changes happen after the list but before next() is called again. They are seen because
  // the watch continues from the list's version, not from the moment it is opened.
  run(kube::create(*client, kConfigMaps, scope, Json{{"metadata", {{"name", "after"}}}}));
  run(kube::remove(*client, kConfigMaps, scope, "before"));
  std::vector<std::string> seen;
  while (seen.size() < 2) {
    auto u = run(watcher.next());
    // Bookmarks just carry a newer version and no change to an object. They may arrive at any
    // point, so they are skipped and not counted.
    if (u.type == kube::WatchUpdate::Type::event && u.event_type != "BOOKMARK")
      seen.push_back(u.event_type + " " + u.object["metadata"]["name"].get<std::string>());
  }
  // The order matters as well as the content: events come in the order the changes were made, the
  // create before the delete.
  EXPECT_EQ(seen, (std::vector<std::string>{"ADDED after", "DELETED before"}));

  // A watch resumed from a version the server has dropped: a fresh list, flagged.
  auto old_version = first.resource_version;
  // Compaction drops the server's change history, so the version from the first list can no longer
  // be resumed from.
  control_call(control, "POST", "/compact");
  kube::Watcher resumed(client, kConfigMaps, scope, {}, old_version);
  auto again = run(resumed.next());
  ASSERT_EQ(again.type, kube::WatchUpdate::Type::listed);
  EXPECT_EQ(again.items.size(), 2u) << "\"after\" and kube-root-ca.crt";
}

// The bulk loader puts objects in place without events: watches of what it loaded relist,
// and a watch of another namespace goes on as it was.
TEST_F(KubeStandin, ABulkLoadEndsOnlyTheWatchesOfWhatItLoaded) {
  KUBE_PEER_OR_SKIP();
  auto client = client_for(kubeconfig, "twk-stand");
  make_namespace(client);
  auto scope = Scope::in(ns_);
  // The version is taken before both the bulk load and the create, so both watchers below resume
  // from a point that has their change still ahead of it.
  auto version = run(kube::list_all(*client, kConfigMaps, scope)).resource_version;
  std::string bulk = ns_ + "-bulk";
  control_call(control, "POST", "/load?plural=configmaps&namespace=" + bulk + "&count=3");
  run(kube::create(*client, kConfigMaps, scope, Json{{"metadata", {{"name", "later"}}}}));

  // The first update must be the ADDED event itself. A "listed" update here would mean that the
  // load into the other namespace had ended this watch too.
  kube::Watcher untouched(client, kConfigMaps, scope, {}, version);
  auto next = run(untouched.next());
  ASSERT_EQ(next.type, kube::WatchUpdate::Type::event);
  EXPECT_EQ(next.event_type, "ADDED");
  EXPECT_EQ(next.object["metadata"]["name"], "later");

  // Same version as the watcher above, but in the loaded namespace. The load left no events to
  // replay, so a fresh list is the way to learn of the objects.
  kube::Watcher loaded(client, kConfigMaps, Scope::in(bulk), {}, version);
  auto relisted = run(loaded.next());
  ASSERT_EQ(relisted.type, kube::WatchUpdate::Type::listed);
  EXPECT_EQ(relisted.items.size(), 4u) << "the three loaded and kube-root-ca.crt";
  // The bulk namespace was made by the load and not by make_namespace, so the test removes it
  // itself.
  run(kube::remove(*client, kNamespaces, Scope::cluster(), bulk));
}

TEST_F(KubeStandin, DiscoveryPerGroupVersion) {
  KUBE_PEER_OR_SKIP();
  auto client = client_for(kubeconfig, "twk-stand");
  auto discovery = run(kube::discover_cluster_api(*client));
  // The core API group has an empty name. Its resources are addressed by a bare "v1", while those
  // of other groups use group and version, as in "apps/v1" below.
  const auto* core = discovery.group("");
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->preferred_version, "v1");
  const auto* pods = kube::resolve_api_resource(discovery, "pods", "v1");
  ASSERT_NE(pods, nullptr);
  EXPECT_TRUE(pods->namespaced);
  EXPECT_NE(kube::resolve_api_resource(discovery, "deployments", "apps/v1"), nullptr);
  // Subresources never become types.
  for (const auto& [name, group] : discovery.groups)
    for (const auto& version : group.versions)
      for (const auto& r : version.resources) EXPECT_EQ(r.plural.find('/'), std::string::npos) << r.plural;
}

TEST_F(KubeStandin, TypedListsReadEveryPageAsTheTreeReadsIt) {
  KUBE_PEER_OR_SKIP();
  auto client = client_for(kubeconfig, "twk-stand");
  make_namespace(client);
  auto scope = Scope::in(ns_);
  for (std::string name : {"a", "b", "c", "d", "e"})
    run(kube::create(*client, kConfigMaps, scope, Json{{"metadata", {{"name", name}, {"annotations", {{"note", "v\u00e9"}}}}}}));
  kube::ListOptions paged;
  // Five created objects and kube-root-ca.crt, two to a page, take three pages. The list it is
  // compared with is read without a page limit.
  paged.limit = 2;
  auto typed = run(kube::list_typed<kube::models::Object>(*client, kConfigMaps, scope, paged));
  auto listed = run(kube::list_all(*client, kConfigMaps, scope));
  // This has to be an ASSERT: the loop uses one index for both lists and would read past the end
  // of the shorter one.
  ASSERT_EQ(typed.items.size(), listed.items.size());
  // Items are compared by position and as text. Both sides are written by the same writer, so a
  // difference comes from how the object was read: directly from the page, or from the tree. The
  // accented annotation covers text outside ASCII.
  for (std::size_t i = 0; i < typed.items.size(); ++i)
    EXPECT_EQ(json_codec::to_text(typed.items[i]),
              json_codec::to_text(kube::models::read_object<kube::models::Object>(listed.items[i])));
  EXPECT_FALSE(typed.resource_version.empty());
}

// ---- the commands ----

using ClusterCommands = KubeCommands;

TEST_F(ClusterCommands, ImportConnectOverviewAndNamespaces) {
  KUBE_PEER_OR_SKIP();
  auto imported = call("k8s_import_kubeconfig", {{"path", kubeconfig}, {"context", "twk-stand"}});
  ASSERT_TRUE(imported.ok) << imported.value.dump();
  auto id = imported.value["id"].get<std::string>();
  // The id is "kube-" and eight lowercase hex digits, 5 + 8 = 13 characters. The search for a
  // foreign character starts at index 5, just after the prefix.
  EXPECT_TRUE(id.size() == 13 && id.rfind("kube-", 0) == 0 &&
              id.find_first_not_of("0123456789abcdef", 5) == std::string::npos) << id;
  EXPECT_EQ(imported.value.dump(),
            Json({{"id", id}, {"name", "twk-stand"}, {"clusterType", "kubeconfig"}, {"status", "running"}, {"context", "twk-stand"}}).dump());
  // Importing the same context twice gives two clusters with separate ids; the second import does
  // not return the first.
  auto again = call("k8s_import_kubeconfig", {{"path", kubeconfig}, {"context", "twk-stand"}});
  EXPECT_NE(again.value["id"], imported.value["id"]);

  auto names = call("k8s_list_namespaces", {{"clusterId", id}});
  ASSERT_TRUE(names.ok) << names.value.dump();
  EXPECT_NE(std::find(names.value.begin(), names.value.end(), Json("default")), names.value.end());

  auto overview = call("k8s_get_overview", {{"clusterId", id}, {"namespace", "default"}});
  ASSERT_TRUE(overview.ok) << overview.value.dump();
  EXPECT_FALSE(overview.value["nodes"].empty());
  EXPECT_GE(overview.value["namespaceCount"].get<int>(), 1);

  // Connecting takes the id from the caller, where importing makes one up. The next call shows
  // that later commands find the cluster under "mine".
  auto connected = call("k8s_connect_cluster", {{"clusterId", "mine"}, {"context", "twk-stand-token"}, {"path", kubeconfig}});
  EXPECT_TRUE(connected.ok) << connected.value.dump();
  EXPECT_TRUE(call("k8s_list_namespaces", {{"clusterId", "mine"}}).ok);
}

// The live list feed passes the objects on as text: what it sends is, byte for
// byte, what writing the client's trees of the same list and events gives.
TEST_F(ClusterCommands, TheListFeedSendsWhatTheTreesWouldWrite) {
  KUBE_PEER_OR_SKIP();
  auto client = client_for(kubeconfig, "twk-stand");
  make_namespace(client);
  auto scope = Scope::in(ns_);
  // Text a writer can get wrong: escapes, characters outside ASCII, a slash, a control character.
  const Json data = {{"text", "caf\u00e9 \"q\" a/b \\ \u0001 \u2615 \U0001F600"}, {"empty", ""}};
  for (std::string name : {"a", "b"})
    run(kube::create(*client, kConfigMaps, scope, Json{{"metadata", {{"name", name}}}, {"data", data}}));
  auto imported = call("k8s_import_kubeconfig", {{"path", kubeconfig}, {"context", "twk-stand"}});
  ASSERT_TRUE(imported.ok) << imported.value.dump();
  const Json target = {{"group", ""}, {"version", "v1"}, {"plural", "configmaps"}, {"namespaced", true}, {"namespace", ns_}};
  // The number after the colon is the channel the feed writes to, which is why the messages are
  // read from channel 41 below.
  auto started = call("k8s_watch_objects", {{"clusterId", imported.value["id"]}, {"watchId", "feed-1"}, {"target", target},
                                            {"channel", "__CHANNEL__:41"}});
  ASSERT_TRUE(started.ok) << started.value.dump();
  auto first = page->messages(41, 1);
  ASSERT_FALSE(first.empty());
  auto listed = run(kube::list_all(*client, kConfigMaps, scope));
  ASSERT_EQ(listed.items.size(), 3u) << "a, b and the namespace's own kube-root-ca.crt";
  Json items = Json::array();
  for (auto& item : listed.items) items.push_back(item);
  // The list's version is the cluster's, which other tests move on: the feed's own is used.
  const std::string version = util::parse_json(first[0])["data"]["resourceVersion"].get<std::string>();
  // Three objects fit in one message, so it is marked both first and last. The comparison is on
  // raw text, so key order and escaping must agree too, not just the values.
  EXPECT_EQ(first[0], util::dump_json(Json{{"type", "listed"},
                                           {"data", {{"items", items}, {"resourceVersion", version}, {"relisted", false},
                                                     {"first", true}, {"last", true}}}}));

  // The next change, as a watcher of trees from the same version reads it.
  kube::Watcher trees(client, kConfigMaps, scope, {}, version);
  run(kube::create(*client, kConfigMaps, scope, Json{{"metadata", {{"name", "c"}}}, {"data", data}}));
  kube::WatchUpdate added;
  do added = run(trees.next());
  while (added.event_type == "BOOKMARK");
  // Changes go in batches: the change is one element of an "events" message, written as the tree writes it.
  const std::string expected = util::dump_json(Json{{"type", added.event_type}, {"object", added.object}});
  // The predicate is given parsed messages and waits for the batch that holds "c". Parsing loses
  // the exact bytes, so the loop below reads the same messages again as raw text. If none contains
  // the expected element, text stays empty and both checks fail.
  auto sent = page->messages_until(41, [&](const Json& m) { return m["type"] == "events" && m.dump().find(R"("name":"c")") != std::string::npos; });
  std::string text;
  for (const auto& m : page->messages(41, sent.size()))
    if (m.find(expected) != std::string::npos) text = m;
  EXPECT_EQ(text.rfind(R"({"type":"events","data":[)", 0), 0u) << text;
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  EXPECT_TRUE(call("k8s_stop_watch_objects", {{"watchId", "feed-1"}}).ok);
}

TEST_F(ClusterCommands, FailuresStoreNothing) {
  KUBE_PEER_OR_SKIP();
  auto lacking = call("k8s_import_kubeconfig", {{"path", kubeconfig}, {"context", "prod"}});
  EXPECT_EQ(lacking.value, Json({{"type", "KubeconfigParseError"}, {"message", "failed to load current context: prod"}}));
  // The id has the right shape but was never handed out, so the lookup itself fails and the error
  // carries the id as its message.
  auto missing = call("k8s_list_namespaces", {{"clusterId", "kube-00000000"}});
  EXPECT_EQ(missing.value, Json({{"type", "ClusterNotFound"}, {"message", "kube-00000000"}}));

  // A server that refuses the connection fails the import's probe; a connect succeeds and fails later.
  auto text = std::string();
  {
    std::ifstream in(kubeconfig);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces the server address up to its closing quote with port 1, where nothing listens. The
  // rest of the kubeconfig stays valid, so it still parses and the failure comes from the
  // connection.
  auto port_at = text.find("https://127.0.0.1:");
  ASSERT_NE(port_at, std::string::npos);
  auto end = text.find('"', port_at);
  text.replace(port_at, end - port_at, "https://127.0.0.1:1");
  auto dead = ::testing::TempDir() + "dead-kubeconfig-" + std::to_string(::getpid());
  std::ofstream(dead) << text;
  auto refused = call("k8s_import_kubeconfig", {{"path", dead}, {"context", "twk-stand"}});
  EXPECT_EQ(refused.value["type"], "KubeClientError");
  // Neither the unknown context nor the refused connection may leave a client behind. This is
  // checked before the connect below, which does store one.
  EXPECT_TRUE(app->clusters->try_lock().value()->clients.empty());
  EXPECT_TRUE(call("k8s_connect_cluster", {{"clusterId", "dead"}, {"clusterType", "kubeconfig"}, {"context", "twk-stand"}, {"path", dead}}).ok);
  EXPECT_EQ(call("k8s_list_namespaces", {{"clusterId", "dead"}}).value["type"], "KubeClientError");
  ::unlink(dead.c_str());

  // A FIFO as the kubeconfig, or as the file of its certificate authority: refused unopened,
  // while other commands go on being answered.
  auto fifo = ::testing::TempDir() + "fifo-kubeconfig-" + std::to_string(::getpid());
  // Opening a FIFO for reading blocks until something opens it for writing, and nothing here does.
  // A command that opened it would hang instead of returning an error.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto as_fifo = call("k8s_import_kubeconfig", {{"path", fifo}, {"context", "twk-stand"}});
  EXPECT_EQ(as_fifo.value, Json({{"type", "KubeconfigParseError"},
                                 {"message", "failed to read kubeconfig from '" + fifo + "': it is a FIFO, not a regular file"}}));
  // Starts from the text that already points at the dead port. Getting KubeconfigParseError and
  // not KubeClientError therefore shows that the certificate file is refused before a connection
  // is tried.
  std::string with_ca_file = text;
  auto ca_at = with_ca_file.find("certificate-authority-data:");
  ASSERT_NE(ca_at, std::string::npos);
  auto ca_end = with_ca_file.find('\n', ca_at);
  // Swaps the inline certificate data, up to but not including the line break, for the key that
  // names a file, so the indentation and the following lines stay as they were.
  with_ca_file.replace(ca_at, ca_end - ca_at, "certificate-authority: " + fifo);
  auto ca_fifo = ::testing::TempDir() + "ca-fifo-kubeconfig-" + std::to_string(::getpid());
  std::ofstream(ca_fifo) << with_ca_file;
  auto refused_ca = call("k8s_import_kubeconfig", {{"path", ca_fifo}, {"context", "twk-stand"}});
  EXPECT_EQ(refused_ca.value["type"], "KubeconfigParseError") << refused_ca.value;
  ::unlink(ca_fifo.c_str());
  ::unlink(fifo.c_str());
}

}  // namespace kube_client_cases
