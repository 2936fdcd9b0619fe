// What the container commands send to the engine for each argument, and the
// arguments they refuse before any request.
#include "container_command_fixture.hpp"

#include "commands/container.hpp"
#include "commands/stats.hpp"
#include "commands/top.hpp"
#include "engine/target.hpp"

#include <gtest/gtest.h>

namespace {

using namespace container_test;
using commands::CommitContainerParams;
using commands::CreateContainerParams;
using commands::ListContainersOptions;
using commands::RemoveContainerOptions;

// Joins path and query the way the engine layer does, so the tables compare the finished target. A
// request without query parameters must give the bare path with no trailing "?", as in
// "/containers/web/start".
std::string target_of(const engine::Request& r) { return engine::target(r.path, r.query); }

// Turns the enumerator into text so a failed comparison prints a readable name. Any method but the
// three used here becomes "OTHER", which equals no expected value, so an unexpected method fails
// its case.
std::string method_of(const engine::Request& r) {
  switch (r.method) {
    case engine::Method::get: return "GET";
    case engine::Method::post: return "POST";
    case engine::Method::delete_: return "DELETE";
    default: return "OTHER";
  }
}

// The request builders are plain functions that return a value, so no fixture or connection is
// needed here. Method, path, query order and percent-encoding are all checked through two strings.
TEST(ContainerRequests, EachCommandSendsItsMethodPathAndQuery) {
  // Holds the finished request, not a call to make later. The builders therefore run while the
  // table is being filled, and one that throws does so before the loop, without the trace that
  // names its case.
  struct Case {
    const char* what;
    engine::Request request;
    std::string method, target;
  };
  // Absent and empty are different inputs. Listing with nullopt sends no query, while listing with
  // {} sends all, size and filters and leaves out only the limit; %7B%7D is the encoded "{}". An
  // absent platform is dropped, but an empty one is sent as "platform=". An absent link is still
  // sent, as link=false. Commit writes absent texts as empty values and pause as true. Timeouts
  // pass through unchanged, so 0 gives "?t=0" and must not be taken for "no timeout". A name
  // holding "/" or "?" is encoded, so it cannot split the path or start the query.
  const std::vector<Case> cases = {
      {"list without options: the engine's defaults", commands::list_containers_request(std::nullopt), "GET",
       "/containers/json"},
      {"list with {}", commands::list_containers_request(ListContainersOptions{}), "GET",
       "/containers/json?all=false&size=false&filters=%7B%7D"},
      {"list with every option, limit before size",
       commands::list_containers_request(ListContainersOptions{
           true, -1, true, std::map<std::string, std::vector<std::string>>{{"status", {"running"}}}}), "GET",
       "/containers/json?all=true&limit=-1&size=true&filters=%7B%22status%22%3A%5B%22running%22%5D%7D"},
      {"running containers", commands::running_containers_request(), "GET",
       "/containers/json?all=false&size=false&filters=%7B%7D"},
      {"start", commands::start_container_request("web"), "POST", "/containers/web/start"},
      {"stop without timeout: the container's own", commands::stop_container_request("web", std::nullopt), "POST",
       "/containers/web/stop"},
      {"stop with timeout 0", commands::stop_container_request("web", 0), "POST", "/containers/web/stop?t=0"},
      {"restart with a negative timeout", commands::restart_container_request("web", -1), "POST",
       "/containers/web/restart?t=-1"},
      {"pause", commands::pause_container_request("web"), "POST", "/containers/web/pause"},
      {"unpause", commands::unpause_container_request("web"), "POST", "/containers/web/unpause"},
      {"remove without options: bare", commands::remove_container_request("web", std::nullopt), "DELETE",
       "/containers/web"},
      {"remove with link absent", commands::remove_container_request("web", RemoveContainerOptions{false, true, {}}),
       "DELETE", "/containers/web?v=false&force=true&link=false"},
      {"rename: the new name is encoded", commands::rename_container_request("web", "a b&c"), "POST",
       "/containers/web/rename?name=a%20b%26c"},
      {"inspect asks for no sizes", commands::inspect_container_request("web"), "GET", "/containers/web/json"},
      {"names are one path segment", commands::start_container_request("a/b?c"), "POST",
       "/containers/a%2Fb%3Fc/start"},
      {"create without platform", commands::create_container_request(CreateContainerParams{"web", {}}, {}), "POST",
       "/containers/create?name=web"},
      {"create with empty name and platform", commands::create_container_request(CreateContainerParams{"", ""}, {}),
       "POST", "/containers/create?name=&platform="},
      {"commit with nothing given", commands::commit_container_request("web", CommitContainerParams{}), "POST",
       "/commit?container=web&repo=&tag=&comment=&author=&pause=true"},
      {"commit with repo, tag and no pause",
       commands::commit_container_request("web", CommitContainerParams{"repo", "v1", {}, {}, false}), "POST",
       "/commit?container=web&repo=repo&tag=v1&comment=&author=&pause=false"},
      {"process list", commands::container_top_request("web"), "GET", "/containers/web/top?ps_args=aux"},
      {"one reading, never the streaming mode", commands::container_stats_request("abc"), "GET",
       "/containers/abc/stats?stream=false&one-shot=false"},
  };
  // The checks are EXPECT, so one wrong case does not hide the ones after it.
  for (const auto& c : cases) {
    // Adds the case's description to any failure below; the compared strings alone would not tell
    // which rule broke.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(method_of(c.request), c.method);
    EXPECT_EQ(target_of(c.request), c.target);
  }
}

// Follows a create body from JSON text into the typed record and back out through the request.
// What the record does not model cannot reach the engine, because the body is written from the
// record and not from the original text.
TEST(ContainerRequests, CreateSendsTheRecordAsReadAndCommitAnEmptyObject) {
  // "Unknown" sits at the top level and "Extra" inside HostConfig, so the dropping of unknown keys
  // is tested at both depths. "Env" is null, which must read as absent and not as an empty list.
  auto config = json_codec::from_json<engine::ContainerCreateBody>(util::parse_json(
      R"({"Image":"busybox","Unknown":1,"Env":null,"Labels":{"a":"b"},"HostConfig":{"Memory":1048576,"Extra":true}})"));
  // The name goes into the query and the record into the body, so the expected body below holds no
  // name.
  auto create = commands::create_container_request(CreateContainerParams{"web", {}}, config);
  // std::get throws if the body holds another alternative, so this line also proves that a JSON
  // body is sent. Comparing the dumped text fixes the member order too: Image, Labels, HostConfig.
  EXPECT_EQ(util::dump_json(std::get<engine::Json>(create.body)),
            R"({"Image":"busybox","Labels":{"a":"b"},"HostConfig":{"Memory":1048576}})")
      << "unknown keys dropped, null and absent fields left out, nothing added";
  // Commit carries its choices in the query, yet its body must still be an empty JSON object,
  // neither missing nor null.
  auto commit = commands::commit_container_request("web", {});
  EXPECT_EQ(util::dump_json(std::get<engine::Json>(commit.body)), "{}");
}

// Slashes are removed from the front only: "//web" becomes "web", while "/app/db" keeps its inner
// slash and becomes "app/db". A name made of slashes alone ends up empty, and an empty one stays
// so.
TEST(ContainerNames, EveryLeadingSlashGoes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/web", "web"}, {"//web", "web"}, {"/app/db", "app/db"}, {"///", ""}, {"web", "web"}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(commands::strip_leading_slashes(in), out) << in;
}

// --- arguments refused before the engine is asked ----------------------------------

class ContainerArguments : public CommandFixture {};

// Runs the commands by name through the fixture, as opposed to calling the request builders
// directly. The texts share one frame, the argument key and the command name, followed by the
// cause. A missing argument reads "missing required key", while a field missing inside a record
// argument reads "missing field".
TEST_F(ContainerArguments, MalformedArgumentsAreRefusedWithTheReadersText) {
  // The args are kept as JSON because the wrong types under test could not be expressed with the
  // commands' own C++ parameters.
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // The number 9223372036854775808 is one more than the largest i64, so it is an integer of the
  // right type with an invalid value, whereas 1.5 and "3" are invalid types. Where a command takes
  // several arguments, those before the faulty one are valid, so the error names the intended key.
  // The credentials {"u", "p"} become a two-element JSON array, not an object, which is why that
  // error speaks of length: a record may arrive as an array, but it needs all three elements.
  const std::vector<Case> cases = {
      {"list_container", {{"options", {{"limit", 1.5}}}},
       "invalid args `options` for command `list_container`: invalid type: floating point `1.5`, expected i64"},
      {"list_container", {{"options", {{"limit", "3"}}}},
       "invalid args `options` for command `list_container`: invalid type: string \"3\", expected i64"},
      {"list_container", {{"options", {{"limit", 9223372036854775808ull}}}},
       "invalid args `options` for command `list_container`: invalid value: integer `9223372036854775808`, expected "
       "i64"},
      {"list_container", {{"options", {{"all", "yes"}}}},
       "invalid args `options` for command `list_container`: invalid type: string \"yes\", expected a boolean"},
      {"list_container", {{"options", {{"filters", {{"status", "running"}}}}}},
       "invalid args `options` for command `list_container`: invalid type: string \"running\", expected a sequence"},
      {"remove_container", {{"name", "web"}, {"options", {{"force", true}}}},
       "invalid args `options` for command `remove_container`: missing field `v`"},
      {"remove_container", {{"name", "web"}, {"options", {{"v", 1}, {"force", true}}}},
       "invalid args `options` for command `remove_container`: invalid type: integer `1`, expected a boolean"},
      {"stop_container", {{"name", "web"}, {"timeout", 2.5}},
       "invalid args `timeout` for command `stop_container`: invalid type: floating point `2.5`, expected i64"},
      {"restart_container", {{"name", "web"}, {"timeout", "10"}},
       "invalid args `timeout` for command `restart_container`: invalid type: string \"10\", expected i64"},
      {"start_container", Json::object(),
       "invalid args `name` for command `start_container`: command start_container missing required key name"},
      {"rename_container", {{"name", "web"}},
       "invalid args `newName` for command `rename_container`: command rename_container missing required key "
       "newName"},
      {"create_container", {{"params", Json::object()}, {"config", Json::object()}},
       "invalid args `params` for command `create_container`: missing field `name`"},
      {"create_container", {{"params", {{"name", "web"}}}, {"config", {{"Image", 5}}}},
       "invalid args `config` for command `create_container`: invalid type: integer `5`, expected a string"},
      {"create_container", {{"params", {{"name", "web"}}}, {"config", {{"HostConfig", {{"Memory", "1g"}}}}}},
       "invalid args `config` for command `create_container`: invalid type: string \"1g\", expected i64"},
      // A label value typed as a number in the form's JSON field.
      {"create_container", {{"params", {{"name", "web"}}}, {"config", {{"Labels", {{"tier", 1}}}}}},
       "invalid args `config` for command `create_container`: invalid type: integer `1`, expected a string"},
      {"create_container", {{"params", {{"name", "web"}}}, {"config", {{"HostConfig", {{"PortBindings", {{"80/tcp", "8080"}}}}}}}},
       "invalid args `config` for command `create_container`: invalid type: string \"8080\", expected a sequence"},
      {"commit_container", {{"name", "web"}, {"options", {{"pause", "no"}}}},
       "invalid args `options` for command `commit_container`: invalid type: string \"no\", expected a boolean"},
      {"container_top", Json::object(),
       "invalid args `containerId` for command `container_top`: command container_top missing required key "
       "containerId"},
      {"stop_stats", Json::object(),
       "invalid args `id` for command `stop_stats`: command stop_stats missing required key id"},
      {"upgrade_container", {{"containerId", "web"}, {"channel", channel(1)}},
       "invalid args `enableBackup` for command `upgrade_container`: command upgrade_container missing required key "
       "enableBackup"},
      {"upgrade_container", {{"containerId", "web"}, {"enableBackup", true}, {"credentials", 1}, {"channel", channel(1)}},
       "invalid args `credentials` for command `upgrade_container`: invalid type: integer `1`, expected struct "
       "RegistryCredentialParams"},
      {"upgrade_container",
       {{"containerId", "web"}, {"enableBackup", true}, {"credentials", {"u", "p"}}, {"channel", channel(1)}},
       "invalid args `credentials` for command `upgrade_container`: invalid length 2, expected struct "
       "RegistryCredentialParams with 3 elements"},
      {"upgrade_container",
       {{"containerId", "web"}, {"enableBackup", true}, {"credentials", {{"username", "u"}, {"credential", 7}}},
        {"channel", channel(1)}},
       "invalid args `credentials` for command `upgrade_container`: invalid type: integer `7`, expected a string"},
      {"upgrade_container",
       {{"containerId", "web"}, {"enableBackup", true}, {"credentials", {{"username", "u"}, {"credential", "c"}}},
        {"channel", channel(1)}},
       "invalid args `credentials` for command `upgrade_container`: missing field `serveraddress`"},
      {"cancel_upgrade_container", Json::object(),
       "invalid args `containerId` for command `cancel_upgrade_container`: command cancel_upgrade_container missing "
       "required key containerId"},
  };
  for (const auto& c : cases) {
    // Several cases share a command, so the trace includes the arguments as well.
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    // A refusal by the reader is a bare JSON string. The next test relies on this to tell it from
    // a failure inside the command, which is an object.
    EXPECT_EQ(answer.value, Json(c.error));
  }
}

// Success cannot be expected without an engine, so the kind of failure is the evidence: an object
// with a "type" means that the arguments were read. Array forms fill the fields in declared order,
// so {true, nullptr, false, nullptr} sets all, limit, size and filters. The three-element
// credentials are the accepted counterpart of the two-element ones refused above.
TEST_F(ContainerArguments, WellFormedArgumentsGetPastTheReaderToTheConnection) {
  // Null and missing optionals, record arrays and unknown keys are accepted;
  // the call then fails where it asks for the engine, with an AppError.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"list_container", Json::object()},
      {"list_container", {{"options", nullptr}}},
      {"list_container", {{"options", {true, nullptr, false, nullptr}}}},
      {"list_container", {{"options", {{"all", true}, {"unknown", 1}}}}},
      {"remove_container", {{"name", "web"}, {"options", {false, true, nullptr}}}},
      {"remove_container", {{"name", "web"}, {"options", {{"v", false}, {"force", true}, {"link", nullptr}}}}},
      {"stop_container", {{"name", "web"}, {"timeout", nullptr}}},
      {"create_container", {{"params", {{"name", "web"}, {"platform", nullptr}}}, {"config", {{"Bogus", "x"}}}}},
      {"commit_container", {{"name", "web"}, {"options", Json::object()}}},
      {"upgrade_container", {{"containerId", "web"}, {"enableBackup", false}, {"credentials", nullptr},
                             {"newImage", nullptr}, {"channel", channel(1)}}},
      {"upgrade_container",
       {{"containerId", "web"}, {"enableBackup", false}, {"credentials", {"u", "c", "s"}}, {"channel", channel(1)}}},
  };
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(std::string(command) + " " + args.dump());
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok);
    // A string here means the reader refused the arguments, and the dump shows its text. ASSERT
    // leaves the whole test, so the remaining cases do not run after such a failure.
    ASSERT_TRUE(answer.value.is_object()) << answer.value.dump();
    EXPECT_TRUE(answer.value.contains("type"));
  }
}

// Stopping something that is not running counts as success, so a caller may repeat the call or
// lose a race with the natural end. There is no engine in this test, so a missing connection must
// not decide the answer either.
TEST_F(ContainerArguments, StopAndCancelWithoutARegistrationAnswerNull) {
  for (auto [command, args] : std::vector<std::pair<const char*, Json>>{
           {"stop_stats", {{"id", "nothing-runs-here"}}}, {"cancel_upgrade_container", {{"containerId", "web"}}}}) {
    SCOPED_TRACE(command);
    auto answer = call(command, args);
    // Success is checked apart from the value, since a null value alone would not show that the
    // call was answered as a success.
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, Json(nullptr));
  }
}

}  // namespace
