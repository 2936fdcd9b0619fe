// The compose verbs' command lines, the engine address per connection kind,
// the refusal texts, the Windows-path warning, the removal summary and the
// private stack file.
#include "commands/compose.hpp"
#include "dispatch/app_error.hpp"
#include "services/compose_cli.hpp"
#include "state/compose_support.hpp"
#include "util/json.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace compose_cli_cases {

using Args = std::vector<std::string>;
using util::Json;

// Malformed text would fail in Json::parse and wrong types fail in from_json. Neither is caught
// here, so the refusal test below can expect the exception straight from this helper.
commands::ComposeUpOptions up_options(const char* json) {
  return json_codec::from_json<commands::ComposeUpOptions>(Json::parse(json));
}

// Pins the order compose needs: "compose", the project-wide options, the verb, then the verb's own
// flags. An option such as -f or --profile placed after "up" would be read as belonging to "up".
TEST(ComposeCli, EachVerbsArgumentsFollowTheProjectOptions) {
  struct Case {
    const char* options;
    Args up;
  };
  // A missing "detach" and a null one both give -d; only an explicit false drops it. Empty pieces
  // of the file list are skipped, so "a.yml,,b.yml," gives two -f pairs and "" gives none, while
  // an empty project name is still passed on as an empty argument. Neither the working folder nor
  // the unknown key "foo" adds an argument.
  const std::vector<Case> cases = {
      {R"({"projectName":"shop"})", {"compose", "-p", "shop", "up", "-d"}},
      {R"({"projectName":"shop","detach":null})", {"compose", "-p", "shop", "up", "-d"}},
      {R"({"projectName":"shop","detach":false})", {"compose", "-p", "shop", "up"}},
      {R"({"projectName":"shop","configFiles":"/srv/shop/compose.yaml","workingDir":"/srv/shop","foo":1})",
       {"compose", "-p", "shop", "-f", "/srv/shop/compose.yaml", "up", "-d"}},
      // compose reads one file per -f: the label's list is given file by file.
      {R"({"projectName":"shop","configFiles":"a.yml,b.yml"})",
       {"compose", "-p", "shop", "-f", "a.yml", "-f", "b.yml", "up", "-d"}},
      {R"({"projectName":"shop","configFiles":""})", {"compose", "-p", "shop", "up", "-d"}},
      {R"({"projectName":"shop","configFiles":"a.yml,,b.yml,"})",
       {"compose", "-p", "shop", "-f", "a.yml", "-f", "b.yml", "up", "-d"}},
      {R"({"projectName":"shop","envFile":"x.env","profile":"dev","progress":"plain","dryRun":true})",
       {"compose", "-p", "shop", "--env-file", "x.env", "--profile", "dev", "--progress", "plain", "--dry-run", "up",
        "-d"}},
      {R"({"projectName":"shop","dryRun":false})", {"compose", "-p", "shop", "up", "-d"}},
      {R"({"projectName":""})", {"compose", "-p", "", "up", "-d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::compose_up_args(up_options(c.options)), c.up) << c.options;

  // The single-service verbs take the same options record as "up", so the project and file
  // arguments must come out the same, but without the -d.
  auto global = up_options(R"({"projectName":"shop","configFiles":"/srv/shop/compose.yaml"})");
  EXPECT_EQ(commands::compose_service_args(global, "restart", std::string("web")),
            (Args{"compose", "-p", "shop", "-f", "/srv/shop/compose.yaml", "restart", "web"}));
  // Without a service name nothing follows the verb, which compose takes as the whole project. An
  // empty string there would be read as a service name instead.
  EXPECT_EQ(commands::compose_service_args(global, "stop", std::nullopt),
            (Args{"compose", "-p", "shop", "-f", "/srv/shop/compose.yaml", "stop"}));
}

TEST(ComposeCli, TheOptionsReaderRefusesWrongTypesAndAMissingName) {
  // Only the project name is required. Nothing is converted to fit: the string "yes" and the
  // number 1 are not booleans, a JSON array is not a file list, and an array cannot stand for the
  // record.
  for (const char* bad : {R"({})", R"({"projectName":7})", R"({"projectName":"a","configFiles":["a.yml"]})",
                          R"({"projectName":"a","detach":"yes"})", R"({"projectName":"a","dryRun":1})",
                          R"(["a"])"}) {
    EXPECT_THROW(up_options(bad), util::JsonError) << bad;
  }
}

TEST(ComposeCli, DockerHostNamesTheEngineOfEveryConnectionKind) {
  struct Case {
    state::DockerClient client;
    std::string host;
  };
  const std::vector<Case> cases = {
      // The default socket is named too: an inherited DOCKER_HOST must not win.
      {state::LocalClient{"LOCALHOST", std::nullopt}, "unix:///var/run/docker.sock"},
      {state::LocalClient{"LOCALHOST", "/run/user/1000/docker.sock"}, "unix:///run/user/1000/docker.sock"},
      {state::TcpClient{"TCP", "https://engine.example:2376"}, "tcp://engine.example:2376"},
      {state::TcpClient{"TCP", "http://10.0.0.5:2375"}, "tcp://10.0.0.5:2375"},
      {state::TcpClient{"TCP", "tcp://10.0.0.5:2375"}, "tcp://10.0.0.5:2375"},
      {state::RemoteClient{"me@host:22", "http://127.0.0.1:40123"}, "tcp://127.0.0.1:40123"},
      {state::Wsl2Client{"WSL", 2375}, "tcp://127.0.0.1:2375"},
  };
  for (const auto& c : cases) EXPECT_EQ(state::docker_host_for(c.client), c.host) << c.host;
}

TEST(ComposeCli, UnsupportedEnginesAreRefusedWithTheirReason) {
  struct Case {
    bool supported;
    std::optional<std::string> reason;
    std::optional<std::string> message;
  };
  // One reason has a sentence of its own; the others are appended unchanged after the colon, so a
  // new reason code still gives a readable text. A refusal without a reason gets the general
  // sentence, and a supported engine gives no error.
  const std::vector<Case> cases = {
      {true, std::nullopt, std::nullopt},
      {false, "podman_runtime", "Compose CLI is not supported for Podman runtime"},
      {false, "runtime_compatible", "Compose CLI is not supported: runtime_compatible"},
      {false, "endpoint_unreachable", "Compose CLI is not supported: endpoint_unreachable"},
      {false, std::nullopt, "Compose CLI is not supported for the current runtime"},
  };
  for (const auto& c : cases) {
    state::RuntimeContext context;
    context.compose_supported = c.supported;
    context.compose_disabled_reason = c.reason;
    auto error = state::compose_unsupported_error(context);
    // Presence is compared first, and fatally: past this point an error implies an expected
    // message, so the dereference of c.message below cannot hit an empty optional.
    ASSERT_EQ(error.has_value(), c.message.has_value()) << c.reason.value_or("-");
    if (!error) continue;
    EXPECT_EQ(error->type(), "Command");
    EXPECT_EQ(error->message(), *c.message);
  }
}

TEST(ComposeCli, TheWindowsPathWarningNeedsADriveAtALineStartOrAfterABlankOrQuote) {
  struct Case {
    const char* text;
    bool warns;
  };
  // A match is one letter, a colon and a slash of either direction, with the letter in either
  // case. "xC:\data" fails because a letter stands before the drive, "C:data" because no slash
  // follows, and "8080:80" because a digit is not a drive.
  const std::vector<Case> cases = {
      {"volumes:\n  - C:\\data:/data\n", true},
      {"C:\\data\n", true},
      {"x: \"D:/srv\"\n", true},
      {"x: 'e:\\x'\n", true},
      {"x:\tF:/tab\n", true},
      {"x: xC:\\data\n", false},
      {"image: redis:7\n", false},
      {"x: C:data\n", false},
      {"ports:\n  - 8080:80\n", false},
  };
  for (const auto& c : cases) {
    auto warning = commands::windows_path_warning(c.text);
    EXPECT_EQ(warning.has_value(), c.warns) << c.text;
    if (warning) {
      // The length is counted in bytes and is the same for different paths, so the warning does
      // not quote the path it found. Any rewording has to update this number.
      EXPECT_EQ(warning->size(), 172u);
    }
  }
}

TEST(ComposeCli, TheRemovalSummaryCountsAndListsFailures) {
  // Nothing removed and nothing failed is a success, so taking down an empty project is no error.
  // The plural "containers" is used for one as well.
  auto all = commands::compose_remove_outcome(0, {});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all.value(), "Removed 0 containers");
  EXPECT_EQ(commands::compose_remove_outcome(1, {}).value(), "Removed 1 containers");

  // As soon as one container was removed the outcome stays a success, and the failures go into the
  // text, joined by "; ".
  auto some = commands::compose_remove_outcome(2, {"Failed to remove container c: gone"});
  ASSERT_TRUE(some.ok());
  EXPECT_EQ(some.value(), "Removed 2 containers, but some failed: Failed to remove container c: gone");
  EXPECT_EQ(commands::compose_remove_outcome(1, {"a", "b"}).value(), "Removed 1 containers, but some failed: a; b");

  // Only when nothing was removed and something failed does the outcome become an error. Its
  // message holds the bare failures, one to a line, without the "Removed" sentence.
  auto none = commands::compose_remove_outcome(0, {"Failed to remove container a: x", "Failed to remove container b: y"});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().type(), "Command");
  EXPECT_EQ(none.error().message(), "Failed to remove container a: x\nFailed to remove container b: y");
}

TEST(ComposeCli, EnvironmentEntriesTheChildCannotBeGivenAreRefused) {
  using Vars = std::map<std::string, std::string>;
  EXPECT_FALSE(services::invalid_environment(Vars{}));
  // An empty value is allowed, and so is an equals sign in a value, because the child splits an
  // entry at the first one: X=a=b c still reads as X.
  EXPECT_FALSE(services::invalid_environment(Vars{{"TAG", "1.2"}, {"EMPTY", ""}, {"X", "a=b c"}}));
  // An empty name, an equals sign in a name, and a zero byte in a name or value cannot survive as
  // a NAME=value C string. The explicit length 3 matters: without it std::string would stop at the
  // zero byte and the case would test the valid name "A".
  for (const Vars& bad : {Vars{{"", "x"}}, Vars{{"A=B", "x"}}, Vars{{std::string("A\0B", 3), "x"}},
                          Vars{{"A", std::string("x\0y", 3)}}}) {
    auto error = services::invalid_environment(bad);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->message().empty());
  }
}

TEST(ComposeCli, DroppedOutputIsNamedBeforeTheKeptTail) {
  // A dropped count of zero adds no notice line, so complete output is returned as it came.
  EXPECT_EQ(services::compose_output_text("tail", 0), "tail");
  EXPECT_EQ(services::compose_output_text("tail", 12), "[12 earlier bytes of output dropped]\ntail");
  // The byte ff can never occur in UTF-8. It is replaced by the three bytes of U+FFFD, so cut or
  // binary output still gives valid text.
  EXPECT_EQ(services::compose_output_text("a\xff", 0), "a\xef\xbf\xbd");
}

// Each test gets its own empty temporary folder through TMPDIR. The variable belongs to the whole
// process, so these tests must not run beside others in threads of the same process.
class StackFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/twk-stack-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    tmp = pattern;
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // no longer be valid after the environment changes.
    old = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", tmp.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set is removed again rather than set to an empty string, which later
    // code could tell apart from a missing one.
    if (old)
      ::setenv("TMPDIR", old->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    std::filesystem::remove_all(tmp);
  }
  std::filesystem::path tmp;
  std::optional<std::string> old;
};

TEST_F(StackFiles, EachRunGetsAPrivateFolderThatIsGoneAfterwards) {
  // What another user could plant where a fixed name was used: never read.
  std::ofstream(tmp / ".env") << "TAG=planted\n";
  // Declared outside the block so that the path outlives the stack file and can be checked after
  // its destructor has run.
  std::filesystem::path first_folder;
  {
    // Both files stay alive until the block ends, so the two paths are compared while both exist.
    // A name merely reused after a removal could not pass.
    auto a = services::StackFile::write("services: {}\n");
    auto b = services::StackFile::write("other\n");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a->path(), b->path()) << "two deployments never share a file";
    EXPECT_EQ(a->path().parent_path(), a->folder());
    EXPECT_EQ(a->folder().parent_path(), tmp);
    EXPECT_TRUE(a->path().filename().string().starts_with("tarnowick-stack-"));
    EXPECT_EQ(a->path().extension(), ".yml");
    struct stat st {};
    ASSERT_EQ(::stat(a->folder().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. What is left must be exactly
    // 0700: the owner may enter, nobody else may even list the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream in(a->path());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "services: {}\n");
    // The single entry is the stack file itself. The planted .env lies one level up, so compose
    // cannot pick it up as the file next to the stack.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(a->folder()), {}), 1) << "no .env beside it";
    first_folder = a->folder();
  }
  EXPECT_FALSE(std::filesystem::exists(first_folder));
  // Counting the parent as well shows that the second stack's folder went too, although only the
  // first one's path was kept.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp), {}), 1) << "only the planted file remains";
}

TEST_F(StackFiles, AnUnwritableTemporaryFolderIsAnIoError) {
  ::setenv("TMPDIR", (tmp / "missing").c_str(), 1);
  // The folder is missing rather than write-protected, so the write fails even when the tests run
  // as root, whom permission bits would not stop.
  auto stack = services::StackFile::write("x");
  ASSERT_FALSE(stack.ok());
  EXPECT_EQ(stack.error().type(), "IoError");
}

}  // namespace compose_cli_cases
