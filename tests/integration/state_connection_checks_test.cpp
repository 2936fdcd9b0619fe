// The connection checks with real programs: ping, the docker client, and
// stand-in `docker` and `wsl` programs put first on PATH where the answer
// must be forced.
#include "../unit/state_command_fixture.hpp"

#include "platform/process.hpp"
#include "state/client_registry.hpp"
#include "../peers/engine_test_support.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace state_connection_checks_cases {

using dispatch::Json;
using engine_test::run;
using namespace std::chrono_literals;

// A folder of stand-in programs that replaces PATH while the test runs.
class FakePath {
 public:
  explicit FakePath(bool keep_system_path) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/twk-path.XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    const char* old = std::getenv("PATH");
    old_ = old ? old : "";
    std::string path = dir_.string();
    if (keep_system_path) path += ":" + old_;
    ::setenv("PATH", path.c_str(), 1);
  }
  // PATH belongs to the whole process, so it is put back before the folder goes; later tests then
  // find the real programs again.
  ~FakePath() {
    ::setenv("PATH", old_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  // A program that records its arguments, prints `out` and exits with `code`.
  void add(const std::string& name, const std::string& out, int code) {
    // Arguments are appended, one line per run, so the log shows repeated starts too. The script
    // relies on shell builtins and therefore works when PATH holds nothing but this folder. The
    // output text sits in single quotes and must not contain one itself.
    script(name, "echo \"$@\" >> '" + log(name).string() + "'\nprintf '%s\\n' '" + out + "'\nexit " +
                     std::to_string(code) + "\n");
  }
  // A program with this shell script as its body.
  void script(const std::string& name, const std::string& body) {
    auto file = dir_ / name;
    std::ofstream(file) << "#!/bin/sh\n" << body;
    // Without the execute permission the script could not be started as a program.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  std::filesystem::path log(const std::string& name) const { return dir_ / (name + ".args"); }
  // A program that never ran has no log; the stream then fails to open and the result is an empty
  // string, which tests read as "not started".
  std::string args_of(const std::string& name) const {
    std::ifstream in(log(name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path dir_;
  std::string old_;
};

using ConnectionChecks = state_test::CommandFixture;

TEST_F(ConnectionChecks, PingMeasuresLoopbackAndAnswersMinusOneOtherwise) {
  auto loopback = call("ping_host", {{"address", "127.0.0.1"}});
  ASSERT_TRUE(loopback.ok);
  ASSERT_TRUE(loopback.value.is_number());
  EXPECT_GE(loopback.value.get<double>(), 0);

  // A name that does not resolve, an empty text and an impossible IPv4 address all count as an
  // answer of -1, not as a failed command.
  for (const char* address : {"nonexistent.invalid", "", "256.1.1.1"}) {
    SCOPED_TRACE(address);
    auto a = call("ping_host", {{"address", address}});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value.get<double>(), -1);
  }
}

TEST_F(ConnectionChecks, AnAddressThatLooksLikeAnOptionNeverReachesPing) {
  FakePath path(false);
  path.add("ping", "time=1 ms", 0);
  for (const char* address : {"-c", "-f", "--flood"}) {
    SCOPED_TRACE(address);
    auto a = call("ping_host", {{"address", address}});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value.get<double>(), -1);
  }
  EXPECT_EQ(path.args_of("ping"), "") << "ping was never started";
  auto normal = call("ping_host", {{"address", "host name;$(x)"}});
  EXPECT_EQ(normal.value.get<double>(), 1);
  EXPECT_EQ(path.args_of("ping"), "-c 1 -W 3 host name;$(x)\n") << "the address is one argument, not shell text";
}

TEST(PingHost, AnAddressThatNeverAnswersGivesMinusOneWithinFiveSeconds) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(commands::ping_host("198.51.100.7")), -1);  // TEST-NET-2: nobody answers
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5500ms);
}

TEST(PingHost, APingThatHangsIsGivenUpAfterFiveSecondsAndEnded) {
  // The system PATH is kept because the script needs the real sleep.
  FakePath path(true);
  const auto pid_file = path.log("pid");
  // exec turns the shell into sleep under the same process id. Without it the recorded id would be
  // the shell's, and a sleep left running would go unnoticed.
  path.script("ping", "echo $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run(commands::ping_host("10.0.0.1")), -1);
  auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the limit was really waited for, and that -1 did not come from an
  // early failure.
  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 5500ms);
  std::ifstream in(pid_file);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
  // has waited for still exists, so this also demands that it was reaped.
  EXPECT_NE(::kill(pid, 0), 0) << "the hanging ping was ended, not left behind";
}

TEST(ProcessRunner, ALimitKillsTheChildAndAMissingProgramDoesNotStart) {
  auto start = std::chrono::steady_clock::now();
  auto slow = run(platform::run_process({"sh", {"-c", "echo started; sleep 30"}}, 300ms));
  EXPECT_EQ(slow.status, platform::ProcessResult::Status::timed_out);
  // Generous for a 300 ms limit, yet far below the 30 seconds the child would sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // A missing program has its own status, so callers need not tell it apart from a program that
  // ran and failed.
  auto missing = run(platform::run_process({"tarnowick-no-such-program", {}}));
  EXPECT_EQ(missing.status, platform::ProcessResult::Status::not_started);

  auto both = run(platform::run_process({"sh", {"-c", "echo out; echo err >&2; exit 3"}}));
  EXPECT_EQ(both.status, platform::ProcessResult::Status::exited);
  EXPECT_EQ(both.exit_code, 3);
  EXPECT_EQ(both.out, "out\n");
  EXPECT_EQ(both.err, "err\n");
}

TEST(ProcessRunner, TheChildGetsItsFolderAndVariablesOverTheInheritedOnes) {
  ::setenv("TARNOWICK_RUNNER_INHERITED", "core", 1);
  platform::ProcessSpec spec{"sh", {"-c", "pwd; echo \"$TARNOWICK_RUNNER_INHERITED|$TARNOWICK_RUNNER_NEW|$TARNOWICK_RUNNER_TWICE\""}};
  spec.working_dir = "/tmp";
  // The last entry for a repeated name wins, so TWICE becomes "second". The value "a=b c" arrives
  // whole, with its equals sign and space.
  spec.env = {{"TARNOWICK_RUNNER_INHERITED", "child"}, {"TARNOWICK_RUNNER_NEW", "a=b c"},
              {"TARNOWICK_RUNNER_TWICE", "first"}, {"TARNOWICK_RUNNER_TWICE", "second"}};
  auto ran = run(platform::run_process(spec));
  EXPECT_EQ(ran.out, "/tmp\nchild|a=b c|second\n");
  EXPECT_STREQ(std::getenv("TARNOWICK_RUNNER_INHERITED"), "core") << "the core's own environment stays";
  ::unsetenv("TARNOWICK_RUNNER_INHERITED");

  platform::ProcessSpec gone{"sh", {"-c", "echo ran"}};
  gone.working_dir = "/nonexistent/tarnowick-folder";
  auto missing = run(platform::run_process(gone));
  EXPECT_EQ(missing.status, platform::ProcessResult::Status::not_started);
  EXPECT_NE(missing.failure.find("No such file or directory"), std::string::npos) << missing.failure;
  // Empty output shows that the command was not run in some other folder instead.
  EXPECT_EQ(missing.out, "");

  // An empty name, a name with an equals sign, and a zero byte in name or value cannot be passed
  // in an environment. The explicit length 3 keeps the zero byte; built from the bare literal, the
  // string would end at it and become a valid entry.
  for (auto bad : std::vector<std::pair<std::string, std::string>>{
           {"", "x"}, {"A=B", "x"}, {std::string("A\0B", 3), "x"}, {"A", std::string("x\0y", 3)}}) {
    platform::ProcessSpec refused{"sh", {"-c", "echo ran"}};
    refused.env = {bad};
    auto r = run(platform::run_process(refused));
    EXPECT_EQ(r.status, platform::ProcessResult::Status::not_started);
    EXPECT_EQ(r.out, "");
  }
}

TEST(ProcessRunner, AChattyChildKeepsOnlyTheTailAndSaysWhatWasDropped) {
  // 8 MiB on standard error, then a last line: only the newest 64 KiB are kept.
  platform::ProcessSpec spec{"sh", {"-c", "head -c 8388608 /dev/zero >&2; echo last >&2; echo out"}};
  spec.keep_tail = 65536;
  auto ran = run(platform::run_process(spec));
  ASSERT_EQ(ran.status, platform::ProcessResult::Status::exited);
  EXPECT_EQ(ran.err.size(), 65536u);
  EXPECT_TRUE(ran.err.ends_with("last\n"));
  // The child writes 8388608 zero bytes and the 5 bytes of "last\n", 8388613 in all; 65536 are
  // kept, so 8323077 must be counted as dropped.
  EXPECT_EQ(ran.err_dropped + ran.err.size(), 8388608u + 5u);
  EXPECT_EQ(ran.out, "out\n");
  EXPECT_EQ(ran.out_dropped, 0u);
}

TEST_F(ConnectionChecks, DockerCliCheckRunsTheClientOfTheConnection) {
  struct Case {
    const char* name;
    bool wsl_connection;
    std::optional<int> docker_code, wsl_code;  // none: the program is absent
    bool expected;
  } cases[] = {
      {"client runs", false, 0, std::nullopt, true},
      {"client exits 1", false, 1, std::nullopt, false},
      {"no client on this machine", false, std::nullopt, 0, false},
      {"WSL engine: answered inside the distribution without a client here", true, std::nullopt, 0, true},
      {"WSL engine: the distribution has no client although this machine has", true, 0, 1, false},
      {"WSL engine: no wsl program", true, 0, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case and without the system PATH, so neither a program of the previous
    // case nor a real docker client can answer.
    FakePath path(false);
    if (c.docker_code) path.add("docker", "Docker version 28.2.2, build e6534b4", *c.docker_code);
    if (c.wsl_code) path.add("wsl", "Docker version 24.0.7", *c.wsl_code);
    state::DockerClient connection = c.wsl_connection ? state::DockerClient(state::Wsl2Client{"LOCALHOST", 2375})
                                                      : state::default_docker_client();
    run(state::set_current_client(*app, connection));
    auto a = call("check_docker_cli_installed");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value, c.expected);
    // The recorded arguments prove that the question went through wsl into the distribution, not
    // to the local client.
    if (c.wsl_connection && c.wsl_code) {
      EXPECT_EQ(path.args_of("wsl"), "-d tarnowick-backend -- docker --version\n");
    }
    if (!c.wsl_connection && c.docker_code) {
      EXPECT_EQ(path.args_of("docker"), "--version\n");
    }
  }
}

TEST_F(ConnectionChecks, DockerCliCheckWithTheRealClient) {
  // The real client sets the expected answer: if it starts but fails, the test still runs and
  // expects false. Only a client that cannot be started skips it.
  auto probe = run(platform::run_process({"docker", {"--version"}}));
  if (probe.status == platform::ProcessResult::Status::not_started) GTEST_SKIP() << "no docker client on PATH";
  auto a = call("check_docker_cli_installed");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value, probe.succeeded());
}

}  // namespace state_connection_checks_cases
