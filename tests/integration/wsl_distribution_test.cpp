// Detection in each state of the machine, the distribution's import,
// provisioning and removal, and the daemon status with nothing started,
// against the WSL stand-in (real root file systems in Linux namespaces).
#include "wsl_fixture.hpp"

#include "commands/wsl.hpp"

#include <chrono>

namespace wsl_distribution_cases {

using namespace std::chrono_literals;
using wsl_test::Json;
namespace fs = std::filesystem;

class WslDistribution : public wsl_test::WslFixture {
 protected:
  void SetUp() override {
    WslFixture::SetUp();
    commands::register_wsl_commands(table);
  }
  Json detection() {
    auto a = call("detect_wsl");
    EXPECT_TRUE(a.ok) << a.value;
    return a.value;
  }
  // The expected answer for a machine state. The two engine members are fixed at false and null
  // because no test in this class starts an engine.
  static Json detected(bool wsl, bool vm, bool exists, bool running) {
    return Json{{"wslInstalled", wsl},      {"vmPlatformEnabled", vm}, {"distroExists", exists},
                {"distroRunning", running}, {"dockerdRunning", false}, {"dockerVersion", nullptr}};
  }
};

TEST_F(WslDistribution, DetectionFollowsEachStateOfTheMachine) {
  knob("not-installed");
  // WSL and the virtual machine platform are judged separately: taking WSL away leaves
  // `vmPlatformEnabled` true, and the next knob shows the reverse.
  EXPECT_EQ(detection(), detected(false, true, false, false)) << "the service is probed without WSL";
  drop_knob("not-installed");
  knob("no-vmcompute");
  EXPECT_EQ(detection(), detected(true, false, false, false)) << "no distribution";
  drop_knob("no-vmcompute");

  ASSERT_TRUE(call("import_distro").ok);
  EXPECT_EQ(detection(), detected(true, true, true, false));
  // Running anything with `-d` would boot the distribution, and the detection would then change
  // the very state it reports.
  EXPECT_EQ(calls().find("-d "), std::string::npos) << "nothing runs inside a stopped distribution";

  ASSERT_EQ(wsl({"-d", "tarnowick-backend", "--", "true"}), 0);  // boots it
  EXPECT_EQ(detection(), detected(true, true, true, true)) << "no engine runs in it yet";
}

TEST_F(WslDistribution, AProbeThatHangsIsEndedAtItsLimit) {
  // The status probe never answers by itself, so the detection has to end it and count WSL as not
  // installed.
  knob("hang-status");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(detection(), detected(false, true, false, false));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 3s);
  // The limit is 3s, so a second wait of the same length would reach 6s and fail here.
  EXPECT_LT(took, 6s);
  EXPECT_NE(log().find("Command timed out after 3s: wsl --status"), std::string::npos) << log();
}

TEST_F(WslDistribution, ImportProvisionAndRemove) {
  auto imported = call("import_distro");
  ASSERT_TRUE(imported.ok) << imported.value;
  EXPECT_EQ(imported.value, "Successfully imported distro 'tarnowick-backend' to " + install_dir().string());
  EXPECT_TRUE(fs::exists(install_dir() / "rootfs" / "bin" / "sh"));

  // WSL refuses the name a second time, in UTF-16 text on its output.
  auto again = call("import_distro");
  // The blank line end inside the message is kept as WSL wrote it, while the one after the last
  // line is gone.
  EXPECT_EQ(again.value, Json({{"type", "Other"},
                               {"message",
                                "wsl --import failed:  A distribution with the supplied name already exists.\r\n"
                                "Error code: Wsl/Service/RegisterDistro/ERROR_ALREADY_EXISTS"}}));

  // The number after the colon names the channel that channel_messages() reads back. Each setup
  // run in this test has its own, so their lines do not mix.
  auto setup = call("setup_docker_engine", {{"onMessage", "__CHANNEL__:3"}});
  EXPECT_TRUE(setup.ok) << setup.value;
  EXPECT_EQ(setup.value, nullptr);
  auto lines = channel_messages(3);
  // Must stop the test when it fails, as the lines below take the first, second and last message
  // without checking.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), Json({{"message", "Installation attempt 1/3..."}, {"isError", false}}));
  EXPECT_EQ(lines[1]["message"], "fetch https://dl-cdn.alpinelinux.org/alpine/v3.20/main/x86_64/APKINDEX.tar.gz");
  EXPECT_EQ(lines.back(), Json({{"message", "INSTALL_SUCCESS"}, {"isError", false}}));

  // Provisioned: the script skips the installation, also after a restart of the distribution.
  ASSERT_EQ(wsl({"--terminate", "tarnowick-backend"}), 0);
  EXPECT_TRUE(call("setup_docker_engine", {{"onMessage", "__CHANNEL__:4"}}).ok);
  // Compares the complete list: with two messages and no `Installation attempt` line, nothing was
  // installed again.
  EXPECT_EQ(channel_messages(4), (std::vector<Json>{{{"message", "Docker and socat already installed, skipping..."},
                                                     {"isError", false}},
                                                    {{"message", "INSTALL_SUCCESS"}, {"isError", false}}}));

  auto removed = call("unregister_distro");
  EXPECT_EQ(removed.value, "Successfully unregistered distro 'tarnowick-backend'");
  EXPECT_FALSE(fs::exists(install_dir() / "rootfs"));
  // Removing it twice is an error with WSL's own text, not a silent success.
  auto missing = call("unregister_distro");
  EXPECT_EQ(missing.value["message"],
            "wsl --unregister failed:  There is no distribution with the supplied name.\r\n"
            "Error code: Wsl/Service/UnregisterDistro/WSL_E_DISTRO_NOT_FOUND");
}

TEST_F(WslDistribution, InstallerFailuresReachTheWindow) {
  ASSERT_TRUE(call("import_distro").ok);
  knob("apk-bad-line");
  // The value is the number of attempts that fail: 1 lets the second succeed, and 3 further down
  // uses up all of them.
  knob("apk-fail", "1");
  // The first attempt fails, the second prints a line that is not UTF-8 and installs.
  EXPECT_TRUE(call("setup_docker_engine", {{"onMessage", "__CHANNEL__:5"}}).ok);
  auto lines = channel_messages(5);
  std::vector<std::string> texts;
  int errors = 0;
  for (auto& l : lines) {
    texts.push_back(l["message"]);
    errors += l["isError"].get<bool>();
  }
  // One message is flagged although two texts report an error: apk's error output arrives among
  // the script's ordinary lines.
  EXPECT_EQ(errors, 1);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Error reading stdout: stream did not contain valid UTF-8"),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "ERROR: unable to select packages:"), texts.end())
      << "apk's error output is joined in";
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Retrying in 3 seconds..."), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Installation attempt 2/3..."), texts.end());
  EXPECT_EQ(texts.back(), "INSTALL_SUCCESS");

  // Three failing attempts: the script gives up with exit code 1.
  ASSERT_EQ(wsl({"--unregister", "tarnowick-backend"}), 0);
  // A fresh import is needed, because in the provisioned distribution the script would skip the
  // installation and never reach the failing apk.
  ASSERT_TRUE(call("import_distro").ok);
  drop_knob("apk-bad-line");
  knob("apk-fail", "3");
  // The longer limit leaves room for three attempts and the two pauses of 3 seconds between them.
  auto failed = call("setup_docker_engine", {{"onMessage", "__CHANNEL__:6"}}, std::chrono::seconds(60));
  EXPECT_EQ(failed.value, Json({{"type", "Other"}, {"message", "Docker Engine setup failed with exit code: 1"}}));
  texts.clear();
  for (auto& l : channel_messages(6)) texts.push_back(l["message"]);
  // Three attempts have two pauses; after the last failure the script gives up without waiting.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Retrying in 3 seconds..."), 2);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Installation attempt 3/3..."), texts.end());
  EXPECT_EQ(texts.back(), "INSTALL_FAILED");
}

TEST_F(WslDistribution, ImportNeedsItsRootFileSystemAndADataFolder) {
  ::setenv("TARNOWICK_RESOURCE_DIR", (root_ / "no-resources").c_str(), 1);
  EXPECT_EQ(call("import_distro").value["message"],
            "Root filesystem not found at: " + (root_ / "no-resources" / "resources" / "alpine-rootfs.tar.gz").string());
  // Two levels above the test program, so `/b/tests/prog` gives `/b`. With the archive found
  // there, the import gets past its first check and fails at the data folder instead.
  auto build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  ::setenv("TARNOWICK_RESOURCE_DIR", build.c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(call("import_distro").value["message"], "Failed to get LOCALAPPDATA: environment variable not found");
  // Covers both refused imports: the two checks come before WSL is called, so nothing is left half
  // registered.
  EXPECT_EQ(calls().find("--import"), std::string::npos) << "no program ran";
}

TEST_F(WslDistribution, StatusWithNothingStarted) {
  EXPECT_EQ(call("get_daemon_status").value, Json({{"dockerdRunning", false},
                                                   {"socatRunning", false},
                                                   {"port", nullptr},
                                                   {"healthy", false},
                                                   {"healthReason", nullptr},
                                                   {"daemonState", "idle"}}));
}

TEST_F(WslDistribution, ResourceUsageOfTheRunningDistribution) {
  // Without a distribution the command still answers, with zero memory instead of an error.
  EXPECT_EQ(call("get_wsl_resource_usage").value["memoryTotalMb"], 0) << "no distribution: the defaults";
  ASSERT_TRUE(call("import_distro").ok);
  auto usage = call("get_wsl_resource_usage").value;
  // The figures depend on the machine, so they are only required to differ from the defaults.
  EXPECT_GT(usage["memoryTotalMb"].get<std::uint64_t>(), 0u);
  EXPECT_NE(usage["diskUsagePercent"], "0%");
  bool sleeper = false;
  for (auto& p : usage["processes"]) sleeper = sleeper || p["name"] == "sleep";
  EXPECT_TRUE(sleeper) << usage;
}

}  // namespace wsl_distribution_cases
