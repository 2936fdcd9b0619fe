// The config map and secret commands as the pages call them, against the
// stand-in API server, on objects kubectl made, with what they wrote read back
// by kubectl and what they sent read from the stand-in's request log.
#include "kube_config_fixture.hpp"

#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kube_config_commands_cases {

using namespace kube_test;
using kube::Scope;

const kube::Kind kSecrets{"", "v1", "secrets", true};

// Every byte value once, so nothing of it is valid UTF-8 and a change to any byte shows.
std::string all_bytes() {
  std::string out;
  // Counts down from 0xFF at i = 0 to 0x00 at i = 255. The first byte can't start any UTF-8 text,
  // and push_back keeps the zero byte as data.
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<char>(255 - i));
  return out;
}

// Adds to the shared fixture a way to leave a command running while the test does something else:
// start() sends, await_request() watches the log for the step the command has reached, and
// answer() collects the result. The tests mostly make objects with kubectl, empty the request log,
// run a command, and then compare its answer, the log and kubectl's view.
class ConfigMapAndSecretCommands : public ConfigCommands {
 protected:
  // A call answered later: the id to wait for with answer().
  std::uint64_t start(std::string name, Json a) {
    testing_support::send_command(table, page, ++next_id_, std::move(name), std::move(a));
    return next_id_;
  }
  testing_support::RecordingPage::Answer answer(std::uint64_t id) {
    auto a = page->wait_answer(id, std::chrono::seconds(120));
    if (!a) ADD_FAILURE() << "no answer";
    // ADD_FAILURE does not stop the test, so a failed answer is handed back in place of the empty
    // optional and the caller's own checks can still run.
    return a.value_or(testing_support::RecordingPage::Answer{id, false, "no answer"});
  }
  // Waits until the request log holds an answered request of that method and exact target.
  void await_request(const std::string& control, const std::string& method, const std::string& target) {
    // The steady clock keeps the 60 second limit right even if the system time is changed
    // meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      // requests() matches any target that contains the text, so the exact target is compared
      // again here. The log holds answered requests, so a match means the server is done with it,
      // not just that it arrived.
      for (const auto& r : requests(control, target))
        if (r["method"] == method && r["target"] == target) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no " << method << " " << target;
  }
};

TEST_F(ConfigMapAndSecretCommands, TheFramesTextsAndNothingSent) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  const Json update{{"clusterId", cluster_}, {"namespace", ns_}, {"name", "c"}, {"expectedResourceVersion", "1"}};
  // Takes the object by value, so `update` stays as it is for the next case and calls can be
  // nested to set two keys.
  auto with = [](Json a, const char* key, Json value) {
    a[key] = std::move(value);
    return a;
  };
  struct Case {
    std::string command;
    Json args;
    // Bad arguments are answered with a plain string and a failed command with an object of type
    // and message. Json holds either, so one table serves both.
    Json answer;
  } cases[] = {
      {"k8s_list_config_maps", {{"namespace", ns_}},
       "invalid args `clusterId` for command `k8s_list_config_maps`: command k8s_list_config_maps missing required key clusterId"},
      {"k8s_update_config_map_data", update,
       "invalid args `data` for command `k8s_update_config_map_data`: command k8s_update_config_map_data missing required key data"},
      {"k8s_update_config_map_data", with(update, "data", {{"a", 5}}),
       "invalid args `data` for command `k8s_update_config_map_data`: invalid type: integer `5`, expected a string"},
      // A secret's texts are never shown back, even refused.
      {"k8s_update_secret_data", with(update, "data", {{"a", "ok"}, {"b", 5}}),
       "invalid args `data` for command `k8s_update_secret_data`: invalid type: integer, expected a string"},
      {"k8s_update_secret_data", with(update, "data", "hunter2"),
       "invalid args `data` for command `k8s_update_secret_data`: invalid type: string, expected a map"},
      {"k8s_download_secret_value", args("s"),
       "invalid args `key` for command `k8s_download_secret_value`: command k8s_download_secret_value missing required key key"},
      {"k8s_get_secret", {{"clusterId", "kube-00000000"}, {"namespace", ns_}, {"name", "s"}},
       {{"type", "ClusterNotFound"}, {"message", "kube-00000000"}}},
      {"k8s_get_config_map", {{"clusterId", cluster_}, {"namespace", ns_}, {"name", ""}}, {{"type", "KubeClientError"}, {"message", "A non-empty name is required"}}},
      {"k8s_delete_secret", args(".."),
       {{"type", "KubeClientError"}, {"message", "the name \"..\" cannot be used: it may not be '.' or '..'"}}},
      {"k8s_update_config_map_data", with(with(args("."), "data", Json::object()), "expectedResourceVersion", ""),
       {{"type", "KubeClientError"}, {"message", "the name \".\" cannot be used: it may not be '.' or '..'"}}},
      // An empty namespace is not every namespace.
      {"k8s_list_secrets", {{"clusterId", cluster_}, {"namespace", ""}},
       {{"type", "KubeClientError"}, {"message", "A non-empty name is required"}}},
  };
  for (auto& c : cases) EXPECT_EQ(refused(c.command, c.args), c.answer) << c.command << " " << c.args.dump();
  // The slash after the namespace leaves out requests for the namespace object itself, whose path
  // ends with its name. What is left would be work on objects inside it.
  EXPECT_TRUE(requests(control, "/namespaces/" + ns_ + "/").empty());
}

TEST_F(ConfigMapAndSecretCommands, ConfigMapsAsKubectlMadeThem) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  create(R"(apiVersion: v1
kind: ConfigMap
metadata: {name: app, labels: {app: web, tier: front}, annotations: {note: "kept as it is"}}
data: {"app.properties": "a=1\nb=2\n", "empty": "", "settings.json": "{\"x\": 1}"}
)");
  create("apiVersion: v1\nkind: ConfigMap\nmetadata: {name: bare}\n");
  // A binary file: kubectl's own create verb sends protobuf, so its object goes through create -f.
  create(kubectl_here({"create", "configmap", "blob", "--from-file=blob.bin=" + file("blob.bin", all_bytes()), "--from-literal=text=t",
                       "--dry-run=client", "-o", "json"}));
  // Drops the requests kubectl made while creating the objects, so the count below is of the
  // command's own.
  control_call(control, "DELETE", "/requests");

  auto listed = ok("k8s_list_config_maps", args());
  // Read before the next kubectl call, which talks to the same server and would add its own GET to
  // the log.
  auto sent = requests(control, "/namespaces/" + ns_ + "/");
  auto theirs = kubectl_json({"get", "configmaps"})["items"];
  // Compared with kubectl's list and not with a fixed number, so an object the test did not make
  // counts on both sides. A mismatch stops here, before the loop indexes both lists.
  ASSERT_EQ(listed.size(), theirs.size());
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    SCOPED_TRACE(theirs[i]["metadata"]["name"].get<std::string>());
    EXPECT_EQ(listed[i]["name"], theirs[i]["metadata"]["name"]);  // in the server's order
    EXPECT_EQ(listed[i]["namespace"], ns_);
    // An object without data counts as 0, as `bare` does. `blob` counts 1, for its text key, since
    // binaryData is not part of the number.
    EXPECT_EQ(listed[i]["dataCount"], theirs[i].value("data", Json::object()).size());
    // Holds only while the objects are less than a minute old, so slow steps must not be put
    // between creating and listing.
    EXPECT_EQ(listed[i]["age"], "<1m");
  }
  // One GET without a query.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "GET");
  EXPECT_EQ(sent[0]["target"], "/api/v1/namespaces/" + ns_ + "/configmaps");

  auto app = ok("k8s_get_config_map", args("app"));
  auto app_theirs = kubectl_json({"get", "configmap", "app"});
  EXPECT_EQ(app["data"], app_theirs["data"]);
  EXPECT_EQ(app["labels"], Json({{"app", "web"}, {"tier", "front"}}));
  EXPECT_EQ(app["annotations"], Json({{"note", "kept as it is"}}));
  EXPECT_EQ(app["uid"], app_theirs["metadata"]["uid"]);
  EXPECT_EQ(app["resourceVersion"], app_theirs["metadata"]["resourceVersion"]);
  const auto created = app["creationTimestamp"].get<std::string>();
  // The first 19 characters are the date and time down to the second, such as 2025-01-31T10:20:30.
  // The zone is written differently on the two sides, so it is left out here and checked on its
  // own below.
  EXPECT_EQ(created.substr(0, 19), app_theirs["metadata"]["creationTimestamp"].get<std::string>().substr(0, 19));
  EXPECT_EQ(created.substr(created.size() - 6), "+00:00");
  // binaryData is not shown.
  auto blob = ok("k8s_get_config_map", args("blob"));
  EXPECT_EQ(blob["data"], Json({{"text", "t"}}));
  // The object has no data field at all, yet the command answers with an empty map and not with
  // null.
  EXPECT_EQ(ok("k8s_get_config_map", args("bare"))["data"], Json::object());

  auto missing = refused("k8s_get_config_map", args("nothing"));
  EXPECT_EQ(missing["type"], "KubeClientError");
  // rfind with position 0 tests only the start of the text. What follows the bracket is left open.
  EXPECT_EQ(missing["message"].get<std::string>().rfind("ApiError: configmaps \"nothing\" not found: NotFound (", 0), 0u)
      << missing.dump();
}

TEST_F(ConfigMapAndSecretCommands, ConfigMapSavesKeepWhatTheyDoNotEdit) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  create(kubectl_here({"create", "configmap", "cfg", "--from-file=blob.bin=" + file("blob.bin", all_bytes()), "--from-literal=a=1",
                       "--from-literal=b=2", "--dry-run=client", "-o", "json"}));
  kubectl_here({"label", "configmap", "cfg", "app=web"});
  kubectl_here({"annotate", "configmap", "cfg", "note=x"});
  // Read after the label and the annotation, because each of them gives the object a new
  // resourceVersion and an earlier one would be refused as stale.
  const auto before = kubectl_json({"get", "configmap", "cfg"});
  control_call(control, "DELETE", "/requests");

  // a changed, b deleted, c added, as the table sends them.
  Json data{{"a", "10"}, {"c", "line one\nline two"}};
  Json save = args("cfg");
  save["data"] = data;
  save["expectedResourceVersion"] = before["metadata"]["resourceVersion"];
  auto version = ok("k8s_update_config_map_data", save);
  // Taken before kubectl reads the object again, or that GET would be counted among the command's
  // two requests.
  auto sent = requests(control, "/namespaces/" + ns_ + "/");
  auto after = kubectl_json({"get", "configmap", "cfg"});
  EXPECT_EQ(version, after["metadata"]["resourceVersion"]);
  EXPECT_NE(version, before["metadata"]["resourceVersion"]);
  // Comparing the whole map shows that data is replaced and not merged: b was not sent, so it must
  // be gone.
  EXPECT_EQ(after["data"], data);
  EXPECT_EQ(after["binaryData"], before["binaryData"]);
  EXPECT_EQ(util::base64_decode(after["binaryData"]["blob.bin"].get<std::string>()), all_bytes());
  EXPECT_EQ(after["metadata"]["labels"], before["metadata"]["labels"]);
  EXPECT_EQ(after["metadata"]["annotations"], before["metadata"]["annotations"]);
  // Neither side has the field here, so null is compared with null. A save that wrote `immutable:
  // false` on its own would fail.
  EXPECT_EQ(after.value("immutable", Json()), before.value("immutable", Json()));
  // The read and one PUT of the whole object, without a field manager.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["method"], "GET");
  EXPECT_EQ(sent[1]["method"], "PUT");
  // The target is compared in full, so a query such as one naming a field manager would show up
  // here.
  EXPECT_EQ(sent[1]["target"], "/api/v1/namespaces/" + ns_ + "/configmaps/cfg");
  EXPECT_EQ(sent[1]["contentType"], "application/json");

  // A second save from the same page sends the version the first returned; an empty map empties data.
  save["data"] = Json::object();
  // The version from before the first save is stale by now, so the returned one is needed for a
  // second save without reading the object again.
  save["expectedResourceVersion"] = version;
  ok("k8s_update_config_map_data", save);
  after = kubectl_json({"get", "configmap", "cfg"});
  // An absent data field and an empty one both pass, since the server may leave out an empty map.
  EXPECT_EQ(after.value("data", Json::object()), Json::object());
  EXPECT_EQ(after["binaryData"], before["binaryData"]);

  // Changed since the page read it: Conflict, and nothing written (a version with a blank after it too).
  control_call(control, "DELETE", "/requests");
  // The second version is the current one plus a blank. It must be refused too, so versions are
  // compared as exact text and not trimmed.
  for (const std::string& stale : {before["metadata"]["resourceVersion"].get<std::string>(), after["metadata"]["resourceVersion"].get<std::string>() + " "}) {
    save["expectedResourceVersion"] = stale;
    save["data"] = {{"z", "1"}};
    EXPECT_EQ(refused("k8s_update_config_map_data", save),
              Json({{"type", "Conflict"}, {"message", "Resource has been modified by another user. Please refresh and try again."}}));
  }
  // The command finds the conflict by comparing versions after its own read, so the log holds GETs
  // and no PUT.
  for (const auto& r : requests(control, "/namespaces/" + ns_ + "/")) EXPECT_EQ(r["method"], "GET");
  EXPECT_EQ(kubectl_json({"get", "configmap", "cfg"})["metadata"]["resourceVersion"], after["metadata"]["resourceVersion"]);
}

// A change between the command's read and its write: the server's own 409.
TEST_F(ConfigMapAndSecretCommands, AChangeBetweenReadAndWriteIsTheServers) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  create("apiVersion: v1\nkind: ConfigMap\nmetadata: {name: held}\ndata: {a: \"1\"}\n");
  const auto version = kubectl_json({"get", "configmap", "held"})["metadata"]["resourceVersion"];
  const std::string path = "/api/v1/namespaces/" + ns_ + "/configmaps/held";
  // Besides kubectl's creation this drops its GET of the same path. If that stayed in the log,
  // await_request() would return at once, before the command had read anything.
  control_call(control, "DELETE", "/requests");
  // Holds one PUT of this path for 5000 ms. The refusal expected below is the server's own, so the
  // fault only delays the request. The patch is sent with another method and is not held.
  control_call(control, "POST", "/faults", Json{{"method", "PUT"}, {"path", path}, {"status", 0}, {"delayMs", 5000}, {"count", 1}}.dump());
  Json save = args("held");
  save["data"] = {{"a", "2"}};
  save["expectedResourceVersion"] = version;
  // Sent without waiting for the answer, because the patch has to happen while the command is
  // still under way.
  auto id = start("k8s_update_config_map_data", save);
  // Once this GET is answered the command has the old version in hand. A patch made earlier would
  // be seen by the command's own check and give type Conflict, which is a different path.
  await_request(control, "GET", path);  // read: its PUT is held now
  // Adds b without touching a, and moves the resourceVersion on, so the held PUT carries an old
  // one. It must land within the 5 seconds of the delay.
  run(kube::patch(*client_, kConfigMaps, Scope::in(ns_), "held", R"({"data":{"b":"x"}})"));
  auto a = answer(id);
  // Cleared before the fatal check below, so a failure there does not leave the fault behind for
  // later tests.
  control_call(control, "DELETE", "/faults");
  ASSERT_FALSE(a.ok);
  // The type tells the two refusals apart: Conflict comes from the command's own comparison,
  // KubeClientError carries the server's answer.
  EXPECT_EQ(a.value["type"], "KubeClientError");
  EXPECT_EQ(a.value["message"].get<std::string>().rfind("ApiError: Operation cannot be fulfilled on configmaps \"held\": ", 0), 0u)
      << a.value.dump();
  EXPECT_NE(a.value["message"].get<std::string>().find(": Conflict ("), std::string::npos) << a.value.dump();
  // The patch is kept and a is still 1, so nothing of the refused save was written.
  EXPECT_EQ(kubectl_json({"get", "configmap", "held"})["data"], Json({{"a", "1"}, {"b", "x"}}));
}

TEST_F(ConfigMapAndSecretCommands, ImmutableObjectsRefuseTheSave) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  create("apiVersion: v1\nkind: ConfigMap\nmetadata: {name: fixed}\nimmutable: true\ndata: {a: \"1\"}\n");
  create("apiVersion: v1\nkind: Secret\nmetadata: {name: sealed}\nimmutable: true\nstringData: {a: \"1\"}\n");
  // Both kinds go through the same steps, so the config map and the secret command are held to the
  // same refusal.
  for (const auto& [command, kind, name] : {std::tuple{"k8s_update_config_map_data", "configmap", "fixed"},
                                            std::tuple{"k8s_update_secret_data", "secret", "sealed"}}) {
    Json save = args(name);
    save["data"] = {{"a", "2"}};
    // The current version is sent so the command's own stale check passes and the refusal has to
    // come from the server.
    save["expectedResourceVersion"] = kubectl_json({"get", kind, name})["metadata"]["resourceVersion"];
    auto refusal = refused(command, save);
    EXPECT_EQ(refusal["type"], "KubeClientError");
    EXPECT_NE(refusal["message"].get<std::string>().find("field is immutable when `immutable` is set"), std::string::npos)
        << refusal.dump();
    EXPECT_NE(refusal["message"].get<std::string>().find(": Invalid ("), std::string::npos) << refusal.dump();
  }
}

TEST_F(ConfigMapAndSecretCommands, DeletesSendEmptyOptions) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  create("apiVersion: v1\nkind: ConfigMap\nmetadata: {name: gone}\n");
  create("apiVersion: v1\nkind: Secret\nmetadata: {name: gone}\n");
  control_call(control, "DELETE", "/requests");
  // A delete that succeeds answers with null.
  EXPECT_EQ(ok("k8s_delete_config_map", args("gone")), Json());
  EXPECT_EQ(ok("k8s_delete_secret", args("gone")), Json());
  auto sent = requests(control, "/namespaces/" + ns_ + "/");
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& r : sent) {
    EXPECT_EQ(r["method"], "DELETE");
    // An empty object as body means the delete sets no options, such as a grace period or a
    // precondition on the version.
    EXPECT_EQ(r["body"], "{}");
    EXPECT_EQ(r["contentType"], "application/json");
  }
  // Both deleted objects had the same name, so one list of the two kinds checks them both.
  for (const auto& o : kubectl_json({"get", "configmaps,secrets"})["items"]) EXPECT_NE(o["metadata"]["name"], "gone");
  // Deleting what is already gone is an error and not a quiet success.
  auto again = refused("k8s_delete_config_map", args("gone"));
  EXPECT_EQ(again["message"].get<std::string>().rfind("ApiError: configmaps \"gone\" not found: NotFound (", 0), 0u) << again.dump();
}

TEST_F(ConfigMapAndSecretCommands, SecretsTextAndBinaryValues) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  // The bytes 0xFF and 0xFE occur in no UTF-8 text, so this value has to be treated as binary
  // although it is only three bytes long.
  const std::string three = "\xFF\xFE\x01";
  create(kubectl_here({"create", "secret", "generic", "mixed", "--from-file=key.bin=" + file("key.bin", all_bytes()),
                       "--from-file=three=" + file("three", three), "--from-literal=user=admin",
                       "--from-literal=multi=line one\nline two", "--from-literal=empty=", "--dry-run=client", "-o", "json"}));
  create("apiVersion: v1\nkind: Secret\nmetadata: {name: tls}\ntype: kubernetes.io/tls\n"
         "stringData: {tls.crt: crt, tls.key: key}\n");
  control_call(control, "DELETE", "/requests");

  auto listed = ok("k8s_list_secrets", args());
  auto sent = requests(control, "/namespaces/" + ns_ + "/");
  auto theirs = kubectl_json({"get", "secrets"})["items"];
  ASSERT_EQ(listed.size(), theirs.size());
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    EXPECT_EQ(listed[i]["name"], theirs[i]["metadata"]["name"]);
    EXPECT_EQ(listed[i]["type"], theirs[i]["type"]);
    EXPECT_EQ(listed[i]["dataCount"], theirs[i]["data"].size());
    // Counting the fields catches any extra one, so a secret's value can't slip into the list
    // under a new name.
    EXPECT_EQ(listed[i].size(), 5u);  // name, namespace, type, dataCount, age: no value
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["target"], "/api/v1/namespaces/" + ns_ + "/secrets");

  auto mixed = ok("k8s_get_secret", args("mixed"));
  EXPECT_EQ(mixed["type"], "Opaque");
  EXPECT_EQ(mixed["binaryKeys"], Json({"key.bin", "three"}));
  // A binary value is replaced by its length in bytes, 256 and 3 here. The empty value counts as
  // text and is shown as an empty string.
  EXPECT_EQ(mixed["data"], Json({{"empty", ""}, {"key.bin", "<binary:256>"}, {"multi", "line one\nline two"},
                                 {"three", "<binary:3>"}, {"user", "admin"}}));
  // The raw bytes, byte for byte; a key differing only in case is another key.
  EXPECT_EQ(util::base64_decode(ok("k8s_download_secret_value", [&] { auto a = args("mixed"); a["key"] = "key.bin"; return a; }()).get<std::string>()),
            all_bytes());
  auto three_b64 = ok("k8s_download_secret_value", [&] { auto a = args("mixed"); a["key"] = "three"; return a; }());
  EXPECT_EQ(three_b64, util::base64_encode(three));
  // Three bytes make exactly four base64 characters with no padding.
  EXPECT_EQ(three_b64.get<std::string>().size(), 4u);
  // A key with an empty value is found and gives an empty string. Only a key that does not exist
  // gives NotFound.
  EXPECT_EQ(ok("k8s_download_secret_value", [&] { auto a = args("mixed"); a["key"] = "empty"; return a; }()), "");
  EXPECT_EQ(refused("k8s_download_secret_value", [&] { auto a = args("mixed"); a["key"] = "User"; return a; }()),
            Json({{"type", "NotFound"}, {"message", "Key 'User' not found in secret"}}));

  // A text edit: the binary values stay byte for byte, the texts are what was sent.
  Json save = args("mixed");
  // Leaves out multi and empty, which deletes them, and also the two binary keys, which must stay
  // because the page only ever had their placeholders.
  save["data"] = {{"user", "root"}, {"added", "new"}};
  // The version comes from the command's own answer, as a page would send it back.
  save["expectedResourceVersion"] = mixed["resourceVersion"];
  control_call(control, "DELETE", "/requests");
  auto version = ok("k8s_update_secret_data", save);
  auto put = requests(control, "/namespaces/" + ns_ + "/");
  auto after = kubectl_json({"get", "secret", "mixed"});
  EXPECT_EQ(version, after["metadata"]["resourceVersion"]);
  EXPECT_EQ(util::base64_decode(after["data"]["key.bin"].get<std::string>()), all_bytes());
  EXPECT_EQ(util::base64_decode(after["data"]["three"].get<std::string>()), three);
  EXPECT_EQ(util::base64_decode(after["data"]["user"].get<std::string>()), "root");
  EXPECT_EQ(util::base64_decode(after["data"]["added"].get<std::string>()), "new");
  EXPECT_FALSE(after["data"].contains("multi"));
  EXPECT_FALSE(after["data"].contains("empty"));
  EXPECT_EQ(after["type"], "Opaque");
  ASSERT_EQ(put.size(), 2u);
  EXPECT_EQ(put[1]["method"], "PUT");
  EXPECT_EQ(put[1]["target"], "/api/v1/namespaces/" + ns_ + "/secrets/mixed");

  // Another client reads the same values.
  auto python = util::parse_json(python_client(kubeconfig,
                                               "s = api.read_namespaced_secret('mixed', sys.argv[2])\n"
                                               "print(json.dumps(sorted(s.data.keys())))\n",
                                               {ns_}));
  // Two binary keys kept and two texts sent make four. The keys are sorted in the script, so the
  // order the server gives them in does not matter.
  EXPECT_EQ(python, Json({"added", "key.bin", "three", "user"}));

  // Stale: Conflict, nothing written.
  EXPECT_EQ(refused("k8s_update_secret_data", save)["type"], "Conflict");
  EXPECT_EQ(kubectl_json({"get", "secret", "mixed"})["metadata"]["resourceVersion"], version);
  // A key the server refuses: its own 422 text.
  save["expectedResourceVersion"] = version;
  // The fresh version set above gets this save past the stale check, so the key with a blank in it
  // reaches the server and is refused there.
  save["data"] = {{"bad key", "x"}};
  auto bad = refused("k8s_update_secret_data", save);
  EXPECT_EQ(bad["type"], "KubeClientError");
  EXPECT_NE(bad["message"].get<std::string>().find("a valid config key must consist of alphanumeric characters"), std::string::npos)
      << bad.dump();
  // `root` is the value stored for user by the save above. An error about another key must not
  // carry it.
  EXPECT_EQ(bad["message"].get<std::string>().find("root"), std::string::npos);
}

// A user who may not read secrets gets the server's Forbidden text, with its 403.
TEST_F(ConfigMapAndSecretCommands, AViewerMayNotListSecrets) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  // The same kubeconfig under another context gives a second cluster id with fewer rights.
  auto viewer = connect(kubeconfig, "twk-stand-viewer");
  // Written out in full because args() would fill in the id of the first connection.
  auto listed = refused("k8s_list_secrets", {{"clusterId", viewer}, {"namespace", ns_}});
  EXPECT_EQ(listed["type"], "KubeClientError");
  const auto message = listed["message"].get<std::string>();
  EXPECT_EQ(message.rfind("ApiError: secrets is forbidden: User \"twk-viewer\" cannot list resource \"secrets\" in API group \"\" in the "
                          "namespace \"" + ns_ + "\": Forbidden (",
                          0),
            0u)
      << message;
  EXPECT_NE(message.find("403"), std::string::npos);
  // The same connection may list config maps, so the refusal above is about secrets and not about
  // a connection that does not work.
  EXPECT_TRUE(ok("k8s_list_config_maps", {{"clusterId", viewer}, {"namespace", ns_}}).is_array());
}

}  // namespace kube_config_commands_cases
