// The Helm commands against the Helm stand-in (TARNOWICK_TEST_HELM), the
// chart repository (TARNOWICK_TEST_CHART_REPO) and the Kubernetes stand-in:
// what each command hands Helm, what it answers, and what lands in the
// cluster, checked with kubectl too.
#include "../peers/engine_test_support.hpp"
#include "../unit/command_call.hpp"

#include "commands/k8s/cluster.hpp"
#include "commands/k8s/helm_changes.hpp"
#include "commands/k8s/helm_releases.hpp"
#include "commands/k8s/helm_repos.hpp"
#include "commands/k8s/helm_tool.hpp"
#include "dispatch/command_table.hpp"
#include "state/app_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace helm_commands_cases {

namespace fs = std::filesystem;
using dispatch::Json;
using testing_support::RecordingPage;

// Runs a program with its arguments (no shell) and gives its standard output.
std::string run(const std::vector<std::string>& args, int* status = nullptr, const std::string& input = {}) {
  // One pipe feeds the child's input and the other carries its output. Standard error is not
  // redirected, so kubectl's complaints appear in the test's own output.
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    // The argument array is built in the child's own copy of memory. execvp takes pointers to
    // non-const char, hence the cast, and needs the closing null. If the program cannot be started
    // the child ends with 127, which the caller sees as the status.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The whole input is written before any output is read, so it has to be small enough for a pipe,
  // as the namespace object is. Closing the write end afterwards gives the child its end of input,
  // which `kubectl apply -f -` waits for.
  if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  std::string text;
  char buf[65536];
  // Reads until the child closes its output. This works only because the parent closed its own
  // copy of the write end, and it comes before waitpid so that a child with much to print does not
  // block on a full pipe.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A child ended by a signal has no exit code and is reported as -1.
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return text;
}

class HelmCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto helm = engine_test::env("TARNOWICK_TEST_HELM");
    auto kubeconfig = engine_test::env("TARNOWICK_TEST_KUBECONFIG");
    auto charts = engine_test::env("TARNOWICK_TEST_CHART_REPO");
    if (!helm || !kubeconfig || !charts)
      GTEST_SKIP() << "start the peers with kube, releases and charts (scripts/peers/start) and source DIR/env";
    // Set only once all three peers are known. TearDown also runs after a skip and takes an empty
    // helm_dir_ to mean that there is nothing to undo.
    helm_dir_ = *helm;
    kubeconfig_ = *kubeconfig;
    charts_ = *charts;
    static int counter = 0;
    // For example "helm-4711-2" for the second test of process 4711. The process id keeps parallel
    // runs apart, the counter the tests within one run.
    ns_ = "helm-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    root_ = fs::temp_directory_path() / ("helm-commands-" + ns_);
    for (const char* d : {"data", "config", "cache", "tmp", "bin"}) fs::create_directories(root_ / d);
    // The old values are taken before the first setenv. The list also covers variables that SetUp
    // leaves alone, so a test may change those and still have them restored.
    for (const char* name : {"PATH", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR",
                             "TARNOWICK_HELM_STANDIN_LOG", "HELM_DRIVER", "TARNOWICK_GITHUB_API", "TARNOWICK_HELM_SITE",
                             "TARNOWICK_GITHUB_CA"})
      saved_.emplace_back(name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    ::setenv("PATH", (helm_dir_ + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    ::setenv("TARNOWICK_HELM_STANDIN_LOG", log().c_str(), 1);
    ::unsetenv("HELM_DRIVER");
    table.set_state(app);
    commands::k8s::register_cluster_commands(table);
    commands::k8s::register_helm_release_commands(table);
    commands::k8s::register_helm_change_commands(table);
    commands::k8s::register_helm_repo_commands(table);
    commands::k8s::register_helm_tool_commands(table);
    // The namespace has to exist before a chart is installed into it. It is sent through standard
    // input, so no file is needed.
    kubectl({"apply", "-f", "-"}, Json({{"apiVersion", "v1"}, {"kind", "Namespace"}, {"metadata", {{"name", ns_}}}}).dump());
    // The commands address a cluster by the id this import returns, while Helm is given the
    // context name, which is why "twk-stand" turns up again in the expected arguments.
    auto imported = call("k8s_import_kubeconfig", {{"path", kubeconfig_}, {"context", "twk-stand"}});
    ASSERT_TRUE(imported.ok) << imported.value.dump();
    cluster_ = imported.value["id"];
  }
  void TearDown() override {
    if (helm_dir_.empty()) return;
    // A variable that was not set before is removed rather than set to an empty string, as
    // programs may treat the two differently.
    for (const auto& [name, value] : saved_) value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    int st = 0;
    // Without waiting, the namespace may still be going away when the next test starts; that test
    // uses another name, so it does not matter.
    run({"kubectl", "--kubeconfig", kubeconfig_, "delete", "namespace", ns_, "--wait=false"}, &st);
    std::error_code ec;
    // The error code overload keeps a leftover file from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }

  fs::path log() const { return root_ / "helm-calls"; }
  // What the stand-in was run with, one entry per run, since the last look.
  std::vector<Json> calls() {
    std::vector<Json> out;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    std::error_code ec;
    fs::remove(log(), ec);
    return out;
  }
  Json kubectl(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"kubectl", "--kubeconfig", kubeconfig_});
    int st = 0;
    auto out = run(args, &st, input);
    // Three words were put in front, so args[3] is the caller's first one, such as "get" or
    // "apply".
    EXPECT_EQ(st, 0) << args[3];
    // Plain text, such as the line apply prints, yields a null Json; only output that begins with
    // a brace is parsed.
    if (out.empty() || out[0] != '{') return Json();
    return Json::parse(out);
  }
  RecordingPage::Answer call(std::string name, Json args = Json::object()) {
    // A Helm run may take a while on a busy machine.
    return testing_support::call_command(table, page, ++next_id_, std::move(name), std::move(args), std::chrono::seconds(60));
  }
  // Uses EXPECT, so a failed command is recorded and the test goes on with the error object as its
  // value.
  Json ok(std::string name, Json args = Json::object()) {
    auto a = call(name, std::move(args));
    EXPECT_TRUE(a.ok) << name << ": " << a.value.dump();
    return a.value;
  }
  // Version and values are Json so that a test can pass null for "not given". Upgrade takes the
  // same fields as install and uses this too.
  Json install_args(std::string release, std::string chart, Json version, Json values) {
    return {{"clusterId", cluster_}, {"namespace", ns_}, {"releaseName", release}, {"chart", chart},
            {"version", version}, {"values", values}};
  }
  void add_repository() {
    ok("k8s_helm_repo_add", {{"name", "local"}, {"url", charts_}});
    // Drops the log entry of the repo add, so that a test's first look starts with its own
    // command.
    calls();
  }
  // TMPDIR points at this folder, so a values file left behind by a command would be found here.
  bool temp_empty() const { return fs::is_empty(root_ / "tmp"); }
  // A Helm of our own making, first on PATH.
  void fake_helm(const std::string& script) {
    auto p = root_ / "bin" / "helm";
    // The stream is a temporary, closed at the end of this statement. Running a script still open
    // for writing would fail with "text file busy".
    std::ofstream(p) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(p, fs::perms::owner_all);
    ::setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  }

  std::string helm_dir_, kubeconfig_, charts_, ns_;
  Json cluster_;
  fs::path root_;
  // An empty optional stands for a variable that was not set at all.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  dispatch::CommandTable table;
  std::uint64_t next_id_ = 0;
};

using Args = std::vector<std::string>;

TEST_F(HelmCommands, RepositoriesSearchAndChartValues) {
  auto none = call("k8s_helm_repo_list");
  // Helm exits with an error when it has no repositories, and the command passes its text on
  // instead of answering with an empty list.
  EXPECT_EQ(none.value, Json({{"type", "Command"}, {"message", "Error: no repositories to show"}}));
  EXPECT_EQ(ok("k8s_helm_repo_add", {{"name", "local"}, {"url", charts_}}), Json());
  EXPECT_EQ(ok("k8s_helm_repo_list"), Json::parse(R"([{"name":"local","url":")" + charts_ + R"("}])"));
  EXPECT_EQ(ok("k8s_helm_repo_update"), Json());
  EXPECT_EQ(ok("k8s_helm_search", {{"keyword", "web"}}),
            Json::parse(R"([{"name":"local/web","version":"0.1.0","appVersion":"1.25.0",
                         "description":"A small web server in a Deployment, with its Service and settings"}])"));
  // An empty keyword still reaches Helm as an empty argument and finds every chart of the
  // repository.
  EXPECT_EQ(ok("k8s_helm_search", {{"keyword", ""}}).size(), 3u);
  // An empty version counts as none given, and so does the null below: the expected runs at the
  // end have no --version for either.
  auto values = ok("k8s_helm_show_values", {{"chart", "local/web"}, {"version", ""}}).get<std::string>();
  EXPECT_TRUE(values.starts_with("# Replicas of the Deployment.\nreplicaCount: 1\n")) << values;
  // The final line break of the values survives, whereas error messages are trimmed.
  EXPECT_EQ(values.back(), '\n');
  ok("k8s_helm_show_values", {{"chart", "local/web"}, {"version", "0.1.0"}});
  auto missing = call("k8s_helm_show_values", {{"chart", "local/nope"}, {"version", nullptr}});
  EXPECT_EQ(missing.value["type"], "Command");
  EXPECT_NE(missing.value["message"].get<std::string>().find("chart \"nope\""), std::string::npos) << missing.value.dump();
  EXPECT_EQ(ok("k8s_helm_repo_remove", {{"name", "local"}}), Json());
  EXPECT_EQ(call("k8s_helm_repo_remove", {{"name", "local"}}).value,
            Json({{"type", "Command"}, {"message", "Error: no repo named \"local\" found"}}));

  // The log was not read before, so it holds all eleven runs in order, including the three that
  // Helm refused.
  std::vector<Args> expected{{"repo", "list", "-o", "json"},
                             {"repo", "add", "local", charts_},
                             {"repo", "list", "-o", "json"},
                             {"repo", "update"},
                             {"search", "repo", "web", "-o", "json"},
                             {"search", "repo", "", "-o", "json"},
                             {"show", "values", "local/web"},
                             {"show", "values", "local/web", "--version", "0.1.0"},
                             {"show", "values", "local/nope"},
                             {"repo", "remove", "local"},
                             {"repo", "remove", "local"}};
  std::vector<Args> got;
  for (const auto& c : calls()) got.push_back(c["args"].get<Args>());
  EXPECT_EQ(got, expected);
}

TEST_F(HelmCommands, InstallUpgradeRollbackUninstall) {
  add_repository();
  // The quotes matter: without them YAML would read the tag as the number 1.2 and lose the zero.
  const std::string values = "replicaCount: 2\nimage:\n  tag: \"1.20\"\n";
  EXPECT_EQ(ok("k8s_helm_install_chart", install_args("web", "local/web", "0.1.0", values)), Json());
  auto installed = calls();
  ASSERT_EQ(installed.size(), 1u);
  // Three words for `install web local/web`, then two each for --kube-context, --kubeconfig,
  // --namespace, --version and --values: 3 + 5 * 2 = 13. They are only counted here because one of
  // them is the path of a temporary file.
  EXPECT_EQ(installed[0]["args"].get<Args>().size(), 13u);
  EXPECT_EQ(installed[0]["args"].get<Args>()[0], "install");
  EXPECT_EQ(installed[0]["values"], values);
  EXPECT_TRUE(temp_empty());

  auto list = ok("k8s_helm_list_releases", {{"clusterId", cluster_}, {"namespace", ns_}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["revision"], 1);
  EXPECT_EQ(list[0]["status"], "deployed");
  EXPECT_EQ(list[0]["chart"], "web-0.1.0");
  // Every namespace: the release is among them.
  bool everywhere = false;
  for (const auto& r : ok("k8s_helm_list_releases", {{"clusterId", cluster_}, {"namespace", nullptr}}))
    everywhere = everywhere || (r["namespace"] == ns_ && r["name"] == "web");
  EXPECT_TRUE(everywhere);

  // What kubectl sees: the objects and the release record.
  auto objects = kubectl({"get", "deploy,svc,cm,secret", "-n", ns_, "-o", "json"});
  std::map<std::string, Json> by_name;
  // Keyed by kind and name, because the Deployment and the Service are both called "web".
  for (const auto& item : objects["items"]) by_name[item["kind"].get<std::string>() + "/" + item["metadata"]["name"].get<std::string>()] = item;
  ASSERT_TRUE(by_name.count("Deployment/web")) << objects.dump();
  EXPECT_EQ(by_name["Deployment/web"]["spec"]["replicas"], 2);
  EXPECT_EQ(by_name["Deployment/web"]["metadata"]["labels"]["app.kubernetes.io/managed-by"], "Helm");
  EXPECT_TRUE(by_name.count("Service/web") && by_name.count("ConfigMap/web-settings"));
  // Helm names a release record after the release and its revision, so the upgrade below adds a
  // second one that ends in v2.
  const auto& secret = by_name["Secret/sh.helm.release.v1.web.v1"];
  EXPECT_EQ(secret["type"], "helm.sh/release.v1");
  EXPECT_EQ(secret["metadata"]["labels"], Json({{"name", "web"}, {"owner", "helm"}, {"status", "deployed"}, {"version", "1"}}));

  auto detail = ok("k8s_helm_get_release", {{"clusterId", cluster_}, {"namespace", ns_}, {"name", "web"}});
  EXPECT_EQ(detail["notes"], "web is running as web in " + ns_ + " with 2 replica(s).\n");
  // The values come back with their keys sorted, image before replicaCount, and with the tag still
  // quoted.
  EXPECT_EQ(detail["values"], "image:\n  tag: \"1.20\"\nreplicaCount: 2\n");
  EXPECT_NE(detail["manifest"].get<std::string>().find("# Source: web/templates/deployment.yaml"), std::string::npos);

  // The values text goes back as it came: the tag stays the text "1.20".
  std::string edited = detail["values"].get<std::string>();
  // 15 is the length of "replicaCount: 2", so exactly that text is replaced.
  edited.replace(edited.find("replicaCount: 2"), 15, "replicaCount: 3");
  ok("k8s_helm_upgrade", install_args("web", "local/web", detail["chartVersion"], edited));
  auto upgraded = calls();
  // Listing and reading the release since the last look added no run, so those commands do not go
  // through Helm.
  ASSERT_EQ(upgraded.size(), 1u);
  EXPECT_EQ(upgraded[0]["values"], edited);
  auto v2 = kubectl({"get", "secret", "-n", ns_, "sh.helm.release.v1.web.v2", "-o", "json"});
  EXPECT_EQ(v2["metadata"]["labels"]["status"], "deployed");
  EXPECT_EQ(kubectl({"get", "deploy", "-n", ns_, "web", "-o", "json"})["spec"]["replicas"], 3);
  EXPECT_EQ(ok("k8s_helm_get_release_values", {{"clusterId", cluster_}, {"namespace", ns_}, {"name", "web"}}),
            "image:\n  tag: \"1.20\"\nreplicaCount: 3\n");

  ok("k8s_helm_rollback", {{"clusterId", cluster_}, {"namespace", ns_}, {"releaseName", "web"}, {"revision", 1}});
  EXPECT_EQ(calls()[0]["args"], Json(Args{"rollback", "web", "1", "--kube-context", "twk-stand", "--kubeconfig", kubeconfig_,
                                          "--namespace", ns_}));
  auto history = ok("k8s_helm_get_release_history", {{"clusterId", cluster_}, {"namespace", ns_}, {"name", "web"}});
  ASSERT_EQ(history.size(), 3u);
  std::vector<std::pair<int, std::string>> revisions;
  for (const auto& h : history) revisions.emplace_back(h["revision"].get<int>(), h["status"].get<std::string>());
  // A rollback does not revive revision 1. It adds revision 3 with the old content, and the two
  // earlier ones are both superseded.
  EXPECT_EQ(revisions, (std::vector<std::pair<int, std::string>>{{3, "deployed"}, {2, "superseded"}, {1, "superseded"}}));
  EXPECT_EQ(history[0]["description"], "Rollback to 1");
  EXPECT_EQ(kubectl({"get", "deploy", "-n", ns_, "web", "-o", "json"})["spec"]["replicas"], 2);

  ok("k8s_helm_uninstall", {{"clusterId", cluster_}, {"namespace", ns_}, {"releaseName", "web"}});
  EXPECT_EQ(calls()[0]["args"], Json(Args{"uninstall", "web", "--kube-context", "twk-stand", "--kubeconfig", kubeconfig_,
                                          "--namespace", ns_}));
  EXPECT_EQ(ok("k8s_helm_list_releases", {{"clusterId", cluster_}, {"namespace", ns_}}), Json::array());
  EXPECT_EQ(kubectl({"get", "deploy,svc,secret", "-n", ns_, "-o", "json"})["items"], Json::array());
  // The history of a release that is gone is an empty list, while asking for the release itself is
  // an error.
  EXPECT_EQ(ok("k8s_helm_get_release_history", {{"clusterId", cluster_}, {"namespace", ns_}, {"name", "web"}}), Json::array());
  EXPECT_EQ(call("k8s_helm_get_release", {{"clusterId", cluster_}, {"namespace", ns_}, {"name", "web"}}).value,
            Json({{"type", "Error"}, {"message", "Helm release 'web' not found"}}));
}

TEST_F(HelmCommands, ReleasesKeptInConfigMapsReadTheSame) {
  add_repository();
  ::setenv("HELM_DRIVER", "configmap", 1);
  // HELM_DRIVER is set for the install alone. The reads below run without it, so they have to find
  // a release kept in a config map by themselves.
  ok("k8s_helm_install_chart", install_args("cm-web", "local/web", nullptr, nullptr));
  ::unsetenv("HELM_DRIVER");
  // Null version and null values add no option at all, which leaves nine arguments.
  EXPECT_EQ(calls()[0]["args"], Json(Args{"install", "cm-web", "local/web", "--kube-context", "twk-stand", "--kubeconfig",
                                          kubeconfig_, "--namespace", ns_}));
  // The chart brings a config map of its own, so the label is needed to pick out the release
  // record.
  auto cm = kubectl({"get", "cm", "-n", ns_, "-l", "owner=helm", "-o", "json"});
  ASSERT_EQ(cm["items"].size(), 1u);
  auto list = ok("k8s_helm_list_releases", {{"clusterId", cluster_}, {"namespace", ns_}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "cm-web");
  EXPECT_EQ(list[0]["status"], "deployed");
  auto detail = ok("k8s_helm_get_release", {{"clusterId", cluster_}, {"namespace", ns_}, {"name", "cm-web"}});
  EXPECT_EQ(detail["values"], "{}\n");
  EXPECT_EQ(detail["chartName"], "web");
}

TEST_F(HelmCommands, RefusalsAndFailures) {
  add_repository();
  // The error type is compared in each case, the message only where one is given. Apart from the
  // first, the cases put a leading dash into a name, chart, URL or keyword, which Helm would take
  // for an option.
  struct Case {
    const char* command;
    Json args;
    Json error;
  } cases[] = {
      {"k8s_helm_install_chart", install_args("web", "local/web", nullptr, "a: 1\n"),
       {{"type", "Error"}, {"message", "Cluster metadata not found for 'nope'"}}},
      {"k8s_helm_install_chart", install_args("-web", "local/web", nullptr, "a: 1\n"), {{"type", "Command"}}},
      {"k8s_helm_upgrade", install_args("web", "--kubeconfig=/etc/passwd", nullptr, nullptr), {{"type", "Command"}}},
      {"k8s_helm_rollback", {{"clusterId", cluster_}, {"namespace", ns_}, {"releaseName", "--all"}, {"revision", 1}}, {{"type", "Command"}}},
      {"k8s_helm_uninstall", {{"clusterId", cluster_}, {"namespace", ns_}, {"releaseName", "-h"}}, {{"type", "Command"}}},
      {"k8s_helm_repo_add", {{"name", "-x"}, {"url", charts_}}, {{"type", "Command"}}},
      {"k8s_helm_repo_add", {{"name", "x"}, {"url", "--insecure-skip-tls-verify"}}, {{"type", "Command"}}},
      {"k8s_helm_repo_remove", {{"name", "--all"}}, {{"type", "Command"}}},
      {"k8s_helm_search", {{"keyword", "--regexp"}}, {{"type", "Command"}}},
      {"k8s_helm_show_values", {{"chart", "-x"}, {"version", nullptr}}, {{"type", "Command"}}},
  };
  // install_args fills in the real cluster id, so the unknown one is put in afterwards.
  cases[0].args["clusterId"] = "nope";
  for (auto& c : cases) {
    auto a = call(c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.value["type"], c.error["type"]) << c.command << a.value.dump();
    if (c.error.contains("message")) {
      EXPECT_EQ(a.value["message"], c.error["message"]);
    }
  }
  // add_repository emptied the log, so a single entry would mean that one of the ten refused calls
  // had run Helm.
  EXPECT_TRUE(calls().empty()) << "nothing may reach Helm";
  EXPECT_TRUE(temp_empty());

  // Helm's own refusal, its text trimmed; the values file is gone all the same.
  auto broken = call("k8s_helm_install_chart", install_args("broken", "local/broken", nullptr, "name: gadget\n"));
  EXPECT_EQ(broken.value["type"], "Command");
  EXPECT_TRUE(broken.value["message"].get<std::string>().starts_with(
      "Error: INSTALLATION FAILED: resource mapping not found for name: \"gadget\""))
      << broken.value.dump();
  EXPECT_EQ(broken.value["message"].get<std::string>().back(), 't');  // "…installed first", no line break
  EXPECT_TRUE(temp_empty());
  auto list = ok("k8s_helm_list_releases", {{"clusterId", cluster_}, {"namespace", ns_}});
  // A failed install still leaves a release behind, and the list has to show it as failed.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "failed");
  // A release name no label can hold finds nothing, and no selector is made of it.
  EXPECT_EQ(ok("k8s_helm_get_release_history", {{"clusterId", cluster_}, {"namespace", ns_}, {"name", "broken,owner=x"}}),
            Json::array());
}

TEST_F(HelmCommands, WhatTheClientPrints) {
  ::setenv("PATH", "/usr/bin:/bin", 1);
  // Relies on there being no helm in /usr/bin or /bin. The same lack is an error for a command
  // that needs Helm and a normal answer for the check below.
  EXPECT_EQ(call("k8s_helm_repo_list").value, Json({{"type", "Command"}, {"message", "Helm is not installed"}}));
  EXPECT_EQ(ok("k8s_helm_check"), Json({{"type", "notInstalled"}}));
  // On a failed run the message is the standard error, else the trimmed standard output, else
  // empty: "out" is dropped in favour of "Error: boom". A run that succeeds but prints no valid
  // list, even nothing at all or an entry with a repeated key, gives a SerializeError. For the
  // version check a failing exit outweighs a printed version.
  struct Case {
    const char* script;
    const char* command;
    Json expected;  // the answer, or the error's type
    bool succeeds;
  } cases[] = {
      {"echo '[]'", "k8s_helm_repo_list", Json::array(), true},
      {"printf ''", "k8s_helm_repo_list", "SerializeError", false},
      {"echo 'not json'", "k8s_helm_search", "SerializeError", false},
      {"echo '[{\"name\":\"a\"}]'", "k8s_helm_repo_list", "SerializeError", false},
      {"echo '[{\"name\":\"a\",\"url\":\"u\",\"url\":\"v\"}]'", "k8s_helm_repo_list", "SerializeError", false},
      {"echo out; echo 'Error: boom' >&2; exit 1", "k8s_helm_repo_update", Json({{"type", "Command"}, {"message", "Error: boom"}}), false},
      {"echo '  only out  '; exit 2", "k8s_helm_repo_update", Json({{"type", "Command"}, {"message", "only out"}}), false},
      {"exit 1", "k8s_helm_repo_update", Json({{"type", "Command"}, {"message", ""}}), false},
      {"printf 'v3.9.0\\n'", "k8s_helm_check", Json({{"type", "installed"}, {"data", {{"version", "v3.9.0"}}}}), true},
      {"true", "k8s_helm_check", Json({{"type", "installed"}, {"data", {{"version", ""}}}}), true},
      {"echo v3.9.0; exit 1", "k8s_helm_check", Json({{"type", "notInstalled"}}), true},
  };
  for (const auto& c : cases) {
    fake_helm(c.script);
    Json args = Json::object();
    // Search is the one command in the table that is given an argument.
    if (std::string(c.command) == "k8s_helm_search") args["keyword"] = "x";
    auto a = call(c.command, args);
    EXPECT_EQ(a.ok, c.succeeds) << c.script;
    // A plain string stands for the error type alone, so the wording of parse errors is left open.
    if (c.expected.is_string()) {
      EXPECT_EQ(a.value["type"], c.expected) << c.script << a.value.dump();
    } else {
      EXPECT_EQ(a.value, c.expected) << c.script;
    }
  }
  // A long answer is read to its end.
  fake_helm("i=0; printf '['; while [ $i -lt 20000 ]; do printf '{\"name\":\"r%d\",\"url\":\"http://x/%0200d\"},' $i $i; i=$((i+1)); done; echo '{\"name\":\"last\",\"url\":\"u\"}]'");
  auto many = ok("k8s_helm_repo_list");
  // The 20000 entries of the loop and the last one make more than 4 MB, far beyond what a pipe
  // holds, so the output has to be read while the script is still printing.
  ASSERT_EQ(many.size(), 20001u);
  EXPECT_EQ(many.back()["name"], "last");
  // The values file exists while Helm runs, for its owner only.
  fake_helm("while [ $# -gt 0 ]; do [ \"$1\" = --values ] && stat -c %a \"$2\" > \"" + (root_ / "mode").string() + "\"; shift; done");
  // This fake installs nothing. It walks its arguments and, at --values, writes the file's mode to
  // a file outside the temporary folder, so temp_empty still holds afterwards.
  ok("k8s_helm_install_chart", install_args("web", "local/web", nullptr, "password: x\n"));
  std::ifstream mode(root_ / "mode");
  std::string m;
  mode >> m;
  // Read and write for the owner and nothing for others, as values may hold passwords. If no
  // values file had been passed, m would be empty and this would fail.
  EXPECT_EQ(m, "600");
  EXPECT_TRUE(temp_empty());
}

}  // namespace helm_commands_cases
