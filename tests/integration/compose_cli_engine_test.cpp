// The compose verbs, the removal and the stack deployment against the private
// dockerd: the docker client runs the compose plugin of tests/peers/compose,
// which hands the work to docker-compose 1.29, so projects really come up and
// go. Its log shows what the core started. 1.29 names containers
// project_service_1, so containers are found by their labels.
#include "container_engine_fixture.hpp"
#include "source_dir.hpp"

#include "../peers/socket_relay.hpp"
#include "commands/compose.hpp"
#include "state/client_registry.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace compose_cli_engine_cases {

using namespace container_test;
namespace fs = std::filesystem;

// Two long-sleeping services. SIGKILL as the stop signal ends a container at once, where a sleep
// running as the first process would ignore SIGTERM until the grace period ran out. The raw string
// keeps ${TAG:-none} as written, so compose fills it in: TAG=1.2 gives "1.2", an unset or empty
// TAG gives "none".
constexpr const char* kWeb = R"(services:
  web:
    image: tarnowick-test:latest
    command: ["sleep", "3600"]
    stop_signal: SIGKILL
    environment:
      TAG: "${TAG:-none}"
  db:
    image: tarnowick-test:latest
    command: ["sleep", "3600"]
    stop_signal: SIGKILL
)";

// The context under which the compose verbs are allowed. The refusal test builds its own contexts
// with a disabled reason instead.
state::RuntimeContext docker_context() {
  state::RuntimeContext c;
  c.preference = state::RuntimePreference::automatic;
  c.detected_kind = state::DetectedRuntimeKind::docker;
  c.compose_supported = true;
  return c;
}

// Gives each test a private folder: the docker client's configuration, the plugin's log, a temp
// folder of its own and a project folder. The environment steers the child processes there, and
// TearDown puts it back. Tests make calls, then compare what the engine holds (states, members)
// with what was started (shim_runs).
class ComposeCliEngine : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be asked for here
    // before going on.
    if (IsSkipped()) return;
    if (!fs::exists("/usr/bin/docker-compose")) GTEST_SKIP() << "docker-compose is missing: run scripts/bootstrap";
    commands::register_compose_commands(table);
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/twk-compose-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root / "config/cli-plugins");
    // The docker client looks for plugins in cli-plugins below DOCKER_CONFIG, so this link makes
    // "docker compose" run the peer instead of an installed plugin.
    fs::create_symlink(fs::path(TARNOWICK_SOURCE_DIR) / "tests/peers/compose/docker-compose",
                       root / "config/cli-plugins/docker-compose");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "project");
    keep_env("DOCKER_CONFIG", (root / "config").string());
    keep_env("TARNOWICK_COMPOSE_SHIM_LOG", (root / "shim.log").string());
    // A temp folder that starts empty lets the tests prove with is_empty that no stack file was
    // written or left.
    keep_env("TMPDIR", (root / "tmp").string());
    // What a user's shell might hold: the verbs must not follow it.
    keep_env("DOCKER_HOST", "unix:///nonexistent/elsewhere.sock");
    connect(state::LocalClient{"LOCALHOST", socket}, docker_context());
  }

  // Runs even after SetUp skipped or failed; the lists and root are then empty or partly filled,
  // and each step copes with that.
  void TearDown() override {
    for (const auto& project : projects) {
      // Containers go before the network, because the engine refuses to remove a network that
      // still has running containers attached. A project without any network is fine too: the
      // reply's status is not looked at.
      for (const auto& c : members(project))
        run(client->send({.method = engine::Method::delete_, .path = engine::path({"containers", c["Id"].get<std::string>()}),
                          .query = {{"force", "true"}, {"v", "true"}}}));
      run(client->send({.method = engine::Method::delete_, .path = engine::path({"networks", project + "_default"})}));
    }
    // Backwards, so that a name set more than once ends at its first value: set from A to B to C,
    // the list holds A, B, and B is restored before A.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
    // An empty root means the folder was never made.
    if (!root.empty()) fs::remove_all(root);
    // Last, since the removals above still need the base's client.
    EngineFixture::TearDown();
  }

  // Sets a variable for the rest of the test and remembers what it held.
  void keep_env(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // Copied before setenv, which may invalidate the pointer from getenv. nullopt stands for "was
    // not set", which TearDown must tell apart from an empty value.
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  void connect(state::DockerClient to, state::RuntimeContext context) {
    run(state::switch_client(*app, std::move(to), std::move(context)));
  }

  // A project name of this test, removed with its containers at the end.
  std::string project(const std::string& suffix) {
    std::string name = "twkcli-" + suffix;
    // Recorded before anything is started, so a compose_up that fails halfway is cleaned up as
    // well.
    projects.push_back(name);
    return name;
  }

  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // path is returned. Writing the same name again replaces the file, which the pull test relies
  // on.
  fs::path write(const std::string& file, const std::string& text) {
    auto path = root / "project" / file;
    std::ofstream(path) << text;
    return path;
  }

  // Finds containers by the exact value of the project label, not by name. Without "all" the
  // engine would list running ones only, and stopped services would seem to be gone.
  Json members(const std::string& project) {
    Json filters = {{"label", Json::array({std::string(commands::kComposeProjectLabel) + "=" + project})}};
    return run(client->json({.path = "/containers/json", .query = {{"all", "true"}, {"filters", filters.dump()}}}));
  }
  // service name -> state of the project's containers.
  std::map<std::string, std::string> states(const std::string& project) {
    std::map<std::string, std::string> out;
    // Keyed by service, so several containers of one service would leave just the last one's
    // state; the projects here run one each.
    for (const auto& c : members(project)) out[c["Labels"]["com.docker.compose.service"]] = c["State"];
    return out;
  }

  // The log holds one JSON object per line and grows over the whole test, so indexes follow the
  // order of the runs. If no run was started the file does not exist, the first getline fails and
  // the list is empty.
  std::vector<Json> shim_runs() {
    std::vector<Json> out;
    std::ifstream in(root / "shim.log");
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(Json::parse(line));
    return out;
  }

  bool network_exists(const std::string& name) {
    // Any status but 200 counts as absent, so a failing engine would look like a missing network.
    return run(client->send({.path = engine::path({"networks", name})})).status == 200;
  }

  Json options(const std::string& name, Json more = Json::object()) {
    Json o = {{"projectName", name},
              {"workingDir", (root / "project").string()},
              {"configFiles", (root / "project/compose.yml").string()}};
    // Keys in `more` replace the defaults: {"configFiles", files} overrides the single
    // compose.yml, while {"service", "web"} is added beside the others.
    o.update(more);
    return {{"options", o}};
  }

  fs::path root;
  std::vector<std::string> projects;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

constexpr auto kComposeLimit = 120s;

// Each step starts from the state the one before it left, so the order matters: both running, both
// stopped, web alone started, then a restart that brings the stopped db back too.
TEST_F(ComposeCliEngine, TheVerbsDriveTheProjectOnTheConnectionsEngine) {
  write("compose.yml", kWeb);
  const auto name = project("verbs");

  auto up = call("compose_up", options(name), kComposeLimit);
  ASSERT_TRUE(up.ok) << up.value.dump();
  EXPECT_EQ(up.value, "") << "compose reports its progress on standard error";
  // Comparing the whole map also catches a service too many, not just a wrong state.
  EXPECT_EQ(states(name), (std::map<std::string, std::string>{{"db", "running"}, {"web", "running"}}));

  auto listed = call("list_compose_projects", Json::object(), 30s);
  ASSERT_TRUE(listed.ok) << listed.value.dump();
  Json mine;
  // The engine may hold other projects, so this one is picked by name. If it is not listed, `mine`
  // stays null and the checks below fail without throwing.
  for (const auto& p : listed.value)
    if (p["name"] == name) mine = p;
  EXPECT_EQ(mine["status"], "running") << listed.value.dump();
  EXPECT_EQ(mine["workingDir"], (root / "project").string());

  auto stop = call("compose_stop", options(name), kComposeLimit);
  ASSERT_TRUE(stop.ok) << stop.value.dump();
  EXPECT_EQ(states(name), (std::map<std::string, std::string>{{"db", "exited"}, {"web", "exited"}}));

  auto start = call("compose_start", options(name, {{"service", "web"}}), kComposeLimit);
  ASSERT_TRUE(start.ok) << start.value.dump();
  EXPECT_EQ(states(name), (std::map<std::string, std::string>{{"db", "exited"}, {"web", "running"}}));

  auto restart = call("compose_restart", options(name), kComposeLimit);
  ASSERT_TRUE(restart.ok) << restart.value.dump();
  EXPECT_EQ(states(name), (std::map<std::string, std::string>{{"db", "running"}, {"web", "running"}}));

  auto runs = shim_runs();
  // Up, stop, start and restart; listing the projects adds no run. Fatal, because the lines below
  // index into the list.
  ASSERT_EQ(runs.size(), 4u);
  const std::string file = (root / "project/compose.yml").string();
  // The project name and file come before the verb, the verb's own arguments after it. "-d" is
  // there although the options do not mention detach.
  EXPECT_EQ(runs[0]["argv"], Json::array({"-p", name, "-f", file, "up", "-d"}));
  EXPECT_EQ(runs[1]["argv"], Json::array({"-p", name, "-f", file, "stop"}));
  EXPECT_EQ(runs[2]["argv"], Json::array({"-p", name, "-f", file, "start", "web"}));
  for (const auto& r : runs) {
    EXPECT_EQ(r["DOCKER_HOST"], "unix://" + socket) << "the user's DOCKER_HOST is not followed";
    EXPECT_EQ(r["folder"], (root / "project").string());
  }
}

TEST_F(ComposeCliEngine, EachFileOfTheLabelsListIsRead) {
  write("compose.yml", kWeb);
  write("extra.yml", "services:\n  extra:\n    image: tarnowick-test:latest\n    command: [\"sleep\", \"3600\"]\n");
  const auto name = project("files");
  // Several files travel as one comma-separated string, the form compose's own label uses.
  const std::string files = (root / "project/compose.yml").string() + "," + (root / "project/extra.yml").string();
  auto up = call("compose_up", options(name, {{"configFiles", files}}), kComposeLimit);
  ASSERT_TRUE(up.ok) << up.value.dump();
  // Reading only the first file would give 2.
  EXPECT_EQ(states(name).size(), 3u) << "web, db and extra";
}

TEST_F(ComposeCliEngine, PullFetchesTheServicesImageFromTheRegistry) {
  auto registry = engine_test::env("TARNOWICK_TEST_REGISTRY");
  if (!registry) GTEST_SKIP() << "the registry peer is not running";
  const std::string image = *registry + "/twkcli/pull:1";
  tag(engine_test::test_image(), image);
  push(image);
  // Takes away the local name after the push. Otherwise the image would be found below even if the
  // pull had fetched nothing.
  run(client->send({.method = engine::Method::delete_, .path = engine::path({"images", image})}));
  images.push_back(image);
  write("compose.yml", "services:\n  web:\n    image: " + image + "\n");
  const auto name = project("pull");

  auto pull = call("compose_pull", options(name, {{"service", "web"}}), kComposeLimit);
  ASSERT_TRUE(pull.ok) << pull.value.dump();
  EXPECT_EQ(run(client->send({.path = engine::path({"images", image, "json"})})).status, 200);
  EXPECT_TRUE(members(name).empty()) << "a pull starts nothing";

  // The registry answers but has no such image, so compose itself runs and fails.
  write("compose.yml", "services:\n  web:\n    image: " + *registry + "/twkcli/absent:1\n");
  auto absent = call("compose_pull", options(name), kComposeLimit);
  ASSERT_FALSE(absent.ok);
  EXPECT_EQ(absent.value["type"], "Command") << absent.value;
  EXPECT_FALSE(absent.value["message"].get<std::string>().empty()) << "compose's own text";
}

// Three kinds of refusal share one proof at the end: arguments that cannot be read, a runtime
// without compose support, and a connection without a context. The names "x" are not registered
// for removal, since nothing may come of them.
TEST_F(ComposeCliEngine, RefusedCallsStartNothing) {
  write("compose.yml", kWeb);
  struct Case {
    const char* what;
    const char* command;
    Json args;
    std::string type;
    std::string message;  // empty: any
  };
  // An empty type means that only the refusal counts. The "Other" rows are well-formed JSON that
  // no process environment can carry: a name that is empty or holds "=", or a value with a NUL.
  // The explicit lengths matter: without the 3, "a\0b" would end at the NUL and become plain "a".
  const std::vector<Case> reading = {
      {"no projectName", "compose_up", {{"options", {{"workingDir", "/tmp"}}}}, "", ""},
      {"configFiles as a list", "compose_stop", {{"options", {{"projectName", "x"}, {"configFiles", Json::array({"a.yml"})}}}}, "", ""},
      {"detach as text", "compose_up", {{"options", {{"projectName", "x"}, {"detach", "no"}}}}, "", ""},
      {"no options", "compose_restart", Json::object(), "", ""},
      {"envVars holding a number", "deploy_compose_stack",
       {{"composeContent", kWeb}, {"projectName", "x"}, {"envVars", {{"A", 1}}}}, "", ""},
      {"envVars name with =", "deploy_compose_stack",
       {{"composeContent", kWeb}, {"projectName", "x"}, {"envVars", {{"A=B", "1"}}}}, "Other", ""},
      {"envVars empty name", "deploy_compose_stack",
       {{"composeContent", kWeb}, {"projectName", "x"}, {"envVars", {{"", "1"}}}}, "Other", ""},
      {"envVars value with NUL", "deploy_compose_stack",
       {{"composeContent", kWeb}, {"projectName", "x"}, {"envVars", {{"A", std::string("a\0b", 3)}}}}, "Other", ""},
      // "-p nul\0x" would run as "-p nul": a program argument holding a NUL never starts.
      {"project name with NUL", "compose_up", {{"options", {{"projectName", std::string("nul\0x", 5)}, {"workingDir", "/tmp"}}}}, "", ""},
  };
  for (const auto& c : reading) {
    auto a = call(c.command, c.args, 30s);
    EXPECT_FALSE(a.ok) << c.what;
    if (!c.type.empty()) {
      EXPECT_EQ(a.value["type"], c.type) << c.what << ": " << a.value;
    }
  }

  struct Engine {
    const char* what;
    state::RuntimeContext context;
    std::string message;
  };
  state::RuntimeContext podman, compatible;
  // Podman has a message of its own; another reason is shown as it is, after "not supported: ".
  podman.compose_disabled_reason = "podman_runtime";
  compatible.compose_disabled_reason = "runtime_compatible";
  for (const auto& e : std::vector<Engine>{{"podman", podman, "Compose CLI is not supported for Podman runtime"},
                                           {"compatible", compatible, "Compose CLI is not supported: runtime_compatible"}}) {
    // The same socket as before, so the refusal can come only from the context and not from an
    // unreachable engine.
    connect(state::LocalClient{"LOCALHOST", socket}, e.context);
    for (const char* command : {"compose_up", "compose_stop", "compose_pull"}) {
      auto a = call(command, options("x"), 30s);
      ASSERT_FALSE(a.ok) << e.what;
      EXPECT_EQ(a.value, Json({{"type", "Command"}, {"message", e.message}})) << e.what;
    }
    // Apart from the loop, because this command takes the file's text instead of a path within
    // options.
    auto d = call("deploy_compose_stack", {{"composeContent", kWeb}, {"projectName", "x"}, {"envVars", Json::object()}});
    EXPECT_EQ(d.value, Json({{"type", "Command"}, {"message", e.message}})) << e.what;
  }

  // A connection whose context was never recorded.
  use_engine(socket + ".unrecorded");
  auto unknown = call("compose_up", options("x"), 30s);
  EXPECT_EQ(unknown.value["type"], "NotFound") << unknown.value;
  EXPECT_TRUE(unknown.value["message"].get<std::string>().starts_with("Runtime context not found for client "));

  EXPECT_TRUE(shim_runs().empty()) << "no compose run was started";
  EXPECT_TRUE(fs::is_empty(root / "tmp")) << "no stack file was written";
}

// The type tells how far the call got: IoError when the child could not be started, Command when
// compose's side turned the request down.
TEST_F(ComposeCliEngine, AChildThatCannotStartOrFailsGivesItsReason) {
  write("compose.yml", kWeb);
  // The folder "gone" is never made, so the child has no directory to start in.
  auto missing = call("compose_up", options("x", {{"workingDir", (root / "gone").string()}}), 30s);
  EXPECT_EQ(missing.value["type"], "IoError") << missing.value;
  EXPECT_NE(missing.value["message"].get<std::string>().find("No such file or directory"), std::string::npos)
      << missing.value;

  // The name 1.29 would have folded silently into another project.
  auto bad_name = call("compose_stop", options("My Shop"), kComposeLimit);
  EXPECT_EQ(bad_name.value["type"], "Command") << bad_name.value;
  EXPECT_NE(bad_name.value["message"].get<std::string>().find("invalid project name"), std::string::npos)
      << bad_name.value;

  // An empty folder as the whole PATH hides the docker program. It comes last because no later
  // call in this test could start it.
  keep_env("PATH", (root / "tmp").string());
  auto no_cli = call("compose_up", options("x"), 30s);
  EXPECT_EQ(no_cli.value["type"], "IoError") << no_cli.value;
}

TEST_F(ComposeCliEngine, RemovalTakesTheProjectDownThroughTheEngineAlone) {
  write("compose.yml", kWeb);
  const auto name = project("rm");
  ASSERT_TRUE(call("compose_up", options(name), kComposeLimit).ok);
  // Leaves web running and db exited; the count of 2 below then shows that removal takes both.
  ASSERT_TRUE(call("compose_stop", options(name, {{"service", "db"}}), kComposeLimit).ok);
  ASSERT_TRUE(network_exists(name + "_default"));
  // A network whose name merely holds this project's default network name.
  const std::string other = "pre-" + name + "_default";
  // The engine's name filter matches parts of names, so looking up "twkcli-rm_default" that way
  // would also find "pre-twkcli-rm_default".
  run(client->json({.method = engine::Method::post, .path = "/networks/create", .body = Json{{"Name", other}}}));
  // Needs its own entry, since this class's TearDown removes only the project's default network.
  networks.push_back(other);

  // No compose file and no docker client needed.
  keep_env("PATH", (root / "tmp").string());
  fs::remove(root / "project/compose.yml");
  auto removed = call("compose_remove", {{"options", {{"projectName", name}, {"removeVolumes", true}}}}, kComposeLimit);
  ASSERT_TRUE(removed.ok) << removed.value.dump();
  EXPECT_EQ(removed.value, "Removed 2 containers");
  EXPECT_TRUE(members(name).empty());
  EXPECT_FALSE(network_exists(name + "_default"));
  EXPECT_TRUE(network_exists(other)) << "only the exact name is the project's";

  // Removing a project that is already gone succeeds with a count of zero, while a call without a
  // project name is refused.
  auto again = call("compose_remove", {{"options", {{"projectName", name}}}}, kComposeLimit);
  EXPECT_EQ(again.value, "Removed 0 containers");
  EXPECT_FALSE(call("compose_remove", {{"options", {{"removeVolumes", true}}}}).ok);
}

TEST_F(ComposeCliEngine, ADeployedStackSeesItsVariablesAndLeavesNoFile) {
  const auto name = project("stack");
  auto deployed = call("deploy_compose_stack",
                       {{"composeContent", std::string(kWeb) + "# C:\\data is only a comment here\n"},
                        {"projectName", name},
                        {"envVars", {{"TAG", "1.2"}}}},
                       kComposeLimit);
  ASSERT_TRUE(deployed.ok) << deployed.value.dump();
  EXPECT_EQ(deployed.value, Json({{"output", ""}, {"warning", nullptr}})) << "no warning off the WSL engine";
  auto web = members(name);
  ASSERT_EQ(web.size(), 2u);
  Json env;
  // The list's order is not fixed, so web is found by its label. Were it missing, env would stay
  // null and the search below would fail the test.
  for (const auto& c : web)
    if (c["Labels"]["com.docker.compose.service"] == "web") env = inspect(c["Id"].get<std::string>())["Config"]["Env"];
  EXPECT_NE(std::find(env.begin(), env.end(), Json("TAG=1.2")), env.end()) << "the override reached ${TAG}: " << env;
  EXPECT_TRUE(fs::is_empty(root / "tmp")) << "the stack folder is gone after success";
  auto runs = shim_runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(runs[0]["variables"].dump().find("\"TAG\""), std::string::npos) << runs[0];
  // Here the file comes before the project name, the other way round from the verbs.
  EXPECT_EQ(runs[0]["argv"][0], "-f");
  EXPECT_EQ(runs[0]["argv"][2], "-p");
  EXPECT_TRUE(runs[0]["argv"][1].get<std::string>().starts_with((root / "tmp").string() + "/tarnowick-stack-"));

  // The bracket is never closed, so compose cannot parse the file. The run therefore fails after
  // the stack folder was written, which is the cleanup path checked below.
  auto refused = call("deploy_compose_stack",
                      {{"composeContent", "services: [\n"}, {"projectName", name}, {"envVars", Json::object()}},
                      kComposeLimit);
  EXPECT_EQ(refused.value["type"], "Command") << refused.value;
  EXPECT_FALSE(refused.value["message"].get<std::string>().empty()) << refused.value;
  EXPECT_TRUE(fs::is_empty(root / "tmp")) << "the stack folder is gone after a failure";
}

TEST_F(ComposeCliEngine, OnTheWslEngineWindowsPathsAddTheWarning) {
  // Offers the private engine's socket on a local TCP port, as the WSL connection expects. It must
  // live until the deployment has ended.
  relay::Relay front(socket);
  connect(state::Wsl2Client{"LOCALHOST", front.port()}, docker_context());
  const auto name = project("wsl");
  // The Windows path stands in a YAML comment, so compose never sees a mount. The warning
  // therefore comes from the text of the file, not from its parsed volumes.
  auto deployed = call("deploy_compose_stack",
                       {{"composeContent", std::string(kWeb) + "# - C:\\data:/data\n"},
                        {"projectName", name},
                        {"envVars", {{"TAG", "x"}}}},
                       kComposeLimit);
  ASSERT_TRUE(deployed.ok) << deployed.value.dump();
  EXPECT_TRUE(deployed.value["warning"].get<std::string>().starts_with("WARNING: Compose file contains Windows-style"));
  auto runs = shim_runs();
  ASSERT_EQ(runs.size(), 1u);
  // The child is sent to the relay's port, not to the unix socket the other tests expect.
  EXPECT_EQ(runs[0]["DOCKER_HOST"], "tcp://127.0.0.1:" + std::to_string(front.port()));
  EXPECT_EQ(members(name).size(), 2u);
}

}  // namespace compose_cli_engine_cases
