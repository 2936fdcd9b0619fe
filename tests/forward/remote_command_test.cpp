// How a remote command's outcome is reported, how paths are quoted for the
// host's shell, and which socket paths discovery tries in which order (over
// a scripted runner: the commands it runs are the assertions).
#include "forward/remote_command.hpp"
#include "forward/socket_discovery.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace remote_command_cases {

using forward::RemoteCommandOutput;
using forward::RuntimePreference;

// Folds both ways the call can end into one string, so a table row needs a single expected value:
// returned output gets the prefix "ok:", a thrown RemoteCommandError gives its bare message. The
// prefix keeps output that happens to read like an error from matching one.
std::string outcome(const RemoteCommandOutput& out) {
  try {
    return "ok:" + forward::remote_command_result("cmd", out);
  } catch (const forward::RemoteCommandError& e) {
    return e.what();
  }
}

TEST(RemoteCommandResult, ExitStatusSignalAndOutput) {
  // The braces of `out` hold output, error text, exit status and signal, in that order. The rows
  // pin the precedence: a signal wins even over status 0, and error text is quoted before output,
  // which stands in when the error text is empty. Bytes that are not UTF-8 turn a success into an
  // error, but inside an error message they are only replaced by U+FFFD.
  struct Case {
    RemoteCommandOutput out;
    std::string expected;
  } cases[] = {
      {{"x\n", "", 0, {}}, "ok:x\n"},
      {{"", "  no such file\n", 2, {}}, "remote command `cmd` exited with status 2: no such file"},
      {{"x", "", 1, {}}, "remote command `cmd` exited with status 1: x"},
      {{"", "", 1, {}}, "remote command `cmd` exited with status 1"},
      {{"", "", std::nullopt, {}}, "remote command `cmd` closed without exit status 0"},
      {{"\xff\xfe", "", 0, {}}, "remote command `cmd` returned non-UTF8 output"},
      {{"", "bad \xff", 3, {}}, "remote command `cmd` exited with status 3: bad \xEF\xBF\xBD"},
      {{"", "", std::nullopt, forward::ExitSignal{"KILL", true, ""}},
       "remote command `cmd` terminated by signal KILL (core dumped)"},
      {{"", "", 0, forward::ExitSignal{"TERM", false, " stopped \n"}},
       "remote command `cmd` terminated by signal TERM: stopped"},
      {{"", "", std::nullopt, forward::ExitSignal{"WINCH", false, ""}},
       "remote command `cmd` terminated by signal Custom(\"WINCH\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.out), c.expected) << c.expected;
}

// A single quote cannot be escaped inside single quotes, so the word is closed, the quote added in
// double quotes and the word reopened: it's becomes 'it', "'" and 's' joined. Empty text must
// still give '', or the argument would vanish from the command.
TEST(ShellQuote, OneWordWhateverTheText) {
  std::pair<const char*, const char*> cases[] = {
      {"/run/user/1000/podman/podman.sock", "'/run/user/1000/podman/podman.sock'"},
      {"it's", "'it'\"'\"'s'"},
      {"/tmp/a; touch /tmp/pwned", "'/tmp/a; touch /tmp/pwned'"},
      {"$(id)", "'$(id)'"},
      {"", "''"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(forward::shell_quote(in), out) << in;
}

TEST(RemoteSocketCandidates, ByPreference) {
  using V = std::vector<std::string>;
  // `dir` goes before `uid`: with "/run/user/1000//" and "7" the path is under 1000, trailing
  // slashes dropped. A blank `dir` counts as none, and `uid` may carry the blanks and line end of
  // a command's output. With docker preferred, neither matters.
  struct Case {
    RuntimePreference pref;
    std::optional<std::string> dir, uid;
    V expected;
  } cases[] = {
      {RuntimePreference::docker, "/run/user/1000", "1000", {"/var/run/docker.sock"}},
      {RuntimePreference::automatic, std::nullopt, std::nullopt, {"/var/run/docker.sock", "/run/podman/podman.sock"}},
      {RuntimePreference::automatic, std::nullopt, " 1000\n",
       {"/var/run/docker.sock", "/run/user/1000/podman/podman.sock", "/run/podman/podman.sock"}},
      {RuntimePreference::podman, "/run/user/1000//", "7",
       {"/run/user/1000/podman/podman.sock", "/run/podman/podman.sock"}},
      {RuntimePreference::podman, "  ", std::nullopt, {"/run/podman/podman.sock"}},
  };
  for (const auto& c : cases) EXPECT_EQ(forward::remote_socket_candidates(c.pref, c.dir, c.uid), c.expected);
}

// Answers each command from a table; anything else fails like a missing socket.
class ScriptedRunner : public forward::RemoteCommandRunner {
 public:
  // Keyed by the exact command text, so a change in quoting or spacing makes a scripted command
  // fail.
  std::map<std::string, std::string> answers;
  std::vector<std::string> ran;
  std::string run_command(const std::string& command) override {
    // Recorded before the lookup, so a command that throws is in `ran` too.
    ran.push_back(command);
    if (auto it = answers.find(command); it != answers.end()) return it->second;
    throw forward::RemoteCommandError("remote command `" + command + "` exited with status 1");
  }
};

// The user, address and port reappear in the expected error text as me@box:2222.
forward::SshHost host_with(RuntimePreference pref, bool explicit_path = false, std::string path = "/var/run/docker.sock") {
  forward::SshHost h;
  h.username = "me";
  h.address = "box";
  h.port = 2222;
  h.runtime_preference = pref;
  h.socket_path_explicit = explicit_path;
  h.socket_path = std::move(path);
  return h;
}

// Serves as table key and as expected command, so it must equal the text discovery sends byte for
// byte.
constexpr const char* kDirQuery = "printf '%s' \"$XDG_RUNTIME_DIR\"";

// An empty answer to `test -S` means success, since the runner throws only for commands without an
// entry. An explicit path is trimmed and is the only one tried, even where the docker socket would
// answer. `id -u` runs only after an empty runtime directory, and its failure is tolerated, unlike
// that of the directory query.
TEST(FindEngineSocket, RunsOnlyWhatThePreferenceNeeds) {
  struct Case {
    const char* name;
    forward::SshHost host;
    std::map<std::string, std::string> answers;
    std::string result;  // or the error text
    // The whole sequence, so an extra, missing or reordered command fails the row.
    std::vector<std::string> ran;
  } cases[] = {
      {"explicit path", host_with(RuntimePreference::automatic, true, " /srv/engine.sock "),
       {{"test -S '/srv/engine.sock'", ""}},
       "/srv/engine.sock",
       {"test -S '/srv/engine.sock'"}},
      {"explicit path that is no socket", host_with(RuntimePreference::automatic, true, "/srv/x"),
       {{"test -S '/var/run/docker.sock'", ""}},
       "remote command `test -S '/srv/x'` exited with status 1",
       {"test -S '/srv/x'"}},
      {"docker asks nothing", host_with(RuntimePreference::docker),
       {{"test -S '/var/run/docker.sock'", ""}},
       "/var/run/docker.sock",
       {"test -S '/var/run/docker.sock'"}},
      {"podman under the runtime directory", host_with(RuntimePreference::podman),
       {{kDirQuery, "/run/user/1000/"}, {"test -S '/run/user/1000/podman/podman.sock'", ""}},
       "/run/user/1000/podman/podman.sock",
       {kDirQuery, "test -S '/run/user/1000/podman/podman.sock'"}},
      {"auto falls back to the user id", host_with(RuntimePreference::automatic),
       {{kDirQuery, ""}, {"id -u", "1000\n"}, {"test -S '/run/user/1000/podman/podman.sock'", ""}},
       "/run/user/1000/podman/podman.sock",
       {kDirQuery, "id -u", "test -S '/var/run/docker.sock'", "test -S '/run/user/1000/podman/podman.sock'"}},
      {"auto without a user id", host_with(RuntimePreference::automatic),
       {{kDirQuery, ""}},
       "failed to resolve remote socket for me@box:2222 using Auto",
       {kDirQuery, "id -u", "test -S '/var/run/docker.sock'", "test -S '/run/podman/podman.sock'"}},
      {"a failing runtime directory query ends discovery", host_with(RuntimePreference::podman),
       {},
       "remote command `printf '%s' \"$XDG_RUNTIME_DIR\"` exited with status 1",
       {kDirQuery}},
  };
  for (auto& c : cases) {
    // A new runner for each row, so `ran` starts empty.
    ScriptedRunner runner;
    runner.answers = c.answers;
    std::string got;
    try {
      got = forward::find_engine_socket(runner, c.host);
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.result) << c.name;
    // Checked after errors as well, which shows where discovery stopped.
    EXPECT_EQ(runner.ran, c.ran) << c.name;
  }
}

}  // namespace remote_command_cases
