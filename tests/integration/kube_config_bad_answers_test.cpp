// Answers no real API server gives on demand, from a canned server: a field of
// the wrong type or a Secret value that is no base64 fails the whole list
// with KubeClientError, and no message shows a Secret's value.
#include "canned_http_server.hpp"

#include "../unit/command_call.hpp"

#include "commands/k8s/cluster.hpp"
#include "commands/k8s/config_map.hpp"
#include "commands/k8s/role_binding.hpp"
#include "commands/k8s/secret.hpp"
#include "commands/k8s/service.hpp"
#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kube_config_bad_answers_cases {

using util::Json;

// Each test gets a command table with five groups of commands, a canned server, and a cluster
// imported from a kubeconfig whose server address is that canned server. A test puts a body under
// a path, sends a command through call(), and checks the answer that comes back. Members are
// destroyed in reverse order, so the table goes while the page, the app state and the server still
// exist.
class BadAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    table.set_state(app);
    commands::k8s::register_cluster_commands(table);
    commands::k8s::register_config_map_commands(table);
    commands::k8s::register_secret_commands(table);
    commands::k8s::register_service_commands(table);
    commands::k8s::register_role_binding_commands(table);
    // Put before the import below, so a version request made while connecting already has an
    // answer.
    server.put("/version", R"({"major":"1","minor":"32","gitVersion":"v1.32.0"})");
    // The process id keeps test processes that run side by side from overwriting each other's file
    // in the shared temp directory.
    kubeconfig = (std::filesystem::temp_directory_path() / ("bad-answers-" + std::to_string(::getpid()) + ".yaml")).string();
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the import reads it.
    std::ofstream(kubeconfig) << "apiVersion: v1\nkind: Config\ncurrent-context: c\n"
                                 "clusters: [{name: c, cluster: {server: \"http://" + server.host() + "\"}}]\n"
                                 "users: [{name: u, user: {token: t}}]\n"
                                 "contexts: [{name: c, context: {cluster: c, user: u}}]\n";
    auto imported = call("k8s_import_kubeconfig", {{"path", kubeconfig}, {"context", "c"}});
    // A fatal failure in SetUp keeps the test body from running, so no case is tried with an empty
    // cluster id.
    ASSERT_TRUE(imported.ok) << imported.value.dump();
    cluster = imported.value["id"];
  }
  void TearDown() override { std::filesystem::remove(kubeconfig); }
  testing_support::RecordingPage::Answer call(std::string name, Json args) {
    return testing_support::call_command(table, page, ++next_id, std::move(name), std::move(args), std::chrono::seconds(60));
  }
  // The items are pasted in as raw JSON text, so a caller with several elements writes the commas
  // itself, as in good_cm + ",{...}".
  static std::string list_of(const std::string& kind, const std::string& items) {
    return R"({"kind":")" + kind + R"(List","apiVersion":"v1","metadata":{"resourceVersion":"9"},"items":[)" + items + "]}";
  }

  http_test::CannedHttpServer server;
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<testing_support::RecordingPage> page = std::make_shared<testing_support::RecordingPage>();
  dispatch::CommandTable table;
  std::string kubeconfig, cluster;
  std::uint64_t next_id = 0;
};

// Several bodies put a good element before the bad one, so a command that kept what it could read
// would answer ok with one item and fail here.
TEST_F(BadAnswers, NoPartialListAndNoSecretInTheText) {
  const std::string good_cm = R"({"metadata":{"name":"a"},"data":{"k":"v"}})";
  const std::string good_secret = R"({"metadata":{"name":"a"},"data":{"k":"c2VjcmV0"}})";
  struct Case {
    std::string command, path, body, message;
  } cases[] = {
      {"k8s_list_config_maps", "/api/v1/namespaces/ns/configmaps", list_of("ConfigMap", good_cm + R"(,{"metadata":{"name":"b"},"data":{"k":5}})"),
       "Error deserializing response: invalid type: integer `5`, expected a string"},
      {"k8s_list_config_maps", "/api/v1/namespaces/ns/configmaps", list_of("ConfigMap", good_cm + R"(,{"metadata":{"name":7}})"),
       "Error deserializing response: invalid type: integer `7`, expected a string"},
      {"k8s_list_services", "/api/v1/namespaces/ns/services", list_of("Service", R"({"spec":{"ports":[{"port":"80"}]}})"),
       "Error deserializing response: invalid type: string \"80\", expected i32"},
      {"k8s_list_role_bindings", "/apis/rbac.authorization.k8s.io/v1/namespaces/ns/rolebindings",
       list_of("RoleBinding", R"({"subjects":{"kind":"User"}})"), "Error deserializing response: invalid type: map, expected a sequence"},
      {"k8s_list_secrets", "/api/v1/namespaces/ns/secrets",
       list_of("Secret", good_secret + R"(,{"metadata":{"name":"b"},"data":{"password":"aHVudGVyMg=!"}})"),
       "Error deserializing response: invalid value: the value of key `password`, expected base64 text"},
      {"k8s_list_secrets", "/api/v1/namespaces/ns/secrets", list_of("Secret", R"({"metadata":{"name":"b"},"data":"aHVudGVyMg=="})"),
       "Error deserializing response: invalid type: string, expected a map"},
      {"k8s_list_secrets", "/api/v1/namespaces/ns/secrets", R"({"kind":"SecretList","items":{"a":"aHVudGVyMg=="}})",
       "Error deserializing response: missing field `items`"},
  };
  for (const auto& c : cases) {
    // Config maps use their path twice and secrets theirs three times, so each body has to replace
    // the former one before its call.
    server.put(c.path, c.body);
    auto a = call(c.command, {{"clusterId", cluster}, {"namespace", "ns"}});
    EXPECT_FALSE(a.ok) << c.body;
    // The whole error is compared. Config map and service errors quote the wrong value, such as
    // `5`, while those for secrets name only a key, a type or a field.
    EXPECT_EQ(a.value, Json({{"type", "KubeClientError"}, {"message", c.message}})) << c.body;
    // The search is for the first characters the bad secret values share, so a shortened echo is
    // caught too.
    EXPECT_EQ(a.value.dump().find("aHVudGVy"), std::string::npos);
  }
  // One value that is no base64 fails the detail and the download alike, without showing it.
  server.put("/api/v1/namespaces/ns/secrets/b", R"({"metadata":{"name":"b"},"data":{"ok":"dg==","password":"aHVudGVyMg=!"}})");
  // The key asked for holds good base64 and the bad value sits under another key, so the error
  // shows that the whole object is checked before one key is picked.
  for (const char* command : {"k8s_get_secret", "k8s_download_secret_value"}) {
    auto a = call(command, {{"clusterId", cluster}, {"namespace", "ns"}, {"name", "b"}, {"key", "ok"}});
    EXPECT_EQ(a.value, Json({{"type", "KubeClientError"},
                             {"message", "Error deserializing response: invalid value: the value of key `password`, expected base64 text"}}));
  }
}

}  // namespace kube_config_bad_answers_cases
