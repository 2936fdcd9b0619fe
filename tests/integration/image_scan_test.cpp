// Scanning the peers' test image with the stand-in scanner through the command
// layer: progress, the result, failures, cancelling and replacing a scan, and
// scanners that misbehave (small scripts in place of the scanner).
#include "scanner_fixture.hpp"
#include "source_dir.hpp"

#include <signal.h>

#include <thread>

namespace scanner_test {
namespace image_scan_cases {

using namespace std::chrono_literals;

// The tests read this script as text and copy it to the scanner's place. Its directory also holds
// push-db, which the repository test runs.
fs::path standin() { return fs::path(TARNOWICK_SOURCE_DIR) / "tests/peers/trivy/trivy"; }

class ImageScan : public ScannerFixture {
 protected:
  void SetUp() override {
    ScannerFixture::SetUp();
    auto sock = engine_test::env("TARNOWICK_TEST_DOCKER_SOCK");
    // GTEST_SKIP returns from SetUp at once, so the unset optional is not dereferenced below, and
    // the test body does not run.
    if (!sock) GTEST_SKIP() << "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers and source DIR/env";
    socket = *sock;
    use_engine(socket);
    // The environment belongs to the whole test process. The cancel test ends with HOLD still set,
    // so without the unsetenv a later test in the same process would start a scanner that holds.
    log = root / "scanner-runs";
    ::setenv("TARNOWICK_TRIVY_STANDIN_LOG", log.c_str(), 1);
    ::unsetenv("TARNOWICK_TRIVY_STANDIN_HOLD");
    install_scanner(read_file(standin()));
  }
  // The owner's execute bit matters as much as the content: without it the program could not be
  // started.
  void install_scanner(const std::string& program) { write_file(executable(), program, fs::perms::owner_all); }

  // Waits until channel `callback` got a message of that type (or any final one).
  std::vector<Json> wait_for(std::uint32_t callback, const std::string& type, std::chrono::seconds limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      auto sent = messages(callback);
      // Only an exact match of the type returns early. If Error arrives while Result is awaited,
      // the loop runs to the limit and records a failure. A match returns all messages sent so
      // far, not just the matching one.
      for (auto& m : sent)
        if (m["type"] == type) return sent;
      // The deadline is checked after the messages, so a match that is already there wins even
      // when time is up. The failure is not fatal and the returned list may be empty, so callers
      // check that before using back().
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no " << type << " on channel " << callback;
        return sent;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  // The answer to scan_image only says that the scan started; its outcome arrives later on the
  // channel. A null db stands for no database repository.
  std::vector<Json> scan(std::uint32_t callback, const std::string& image, Json db = nullptr) {
    auto answer = call("scan_image", {{"image", image}, {"dbRepository", db}, {"channel", channel(callback)}});
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    auto sent = wait_for(callback, "Result");
    return sent;
  }
  // The log is read anew on each call, so callers can poll it. A log that does not exist yet gives
  // an empty list, the same as no runs.
  std::vector<Json> runs() {
    std::vector<Json> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }
  // Signal 0 delivers nothing and only checks that the pid exists. A child that has exited but has
  // not been waited for still counts as alive, so false means it was reaped too.
  static bool alive(int pid) { return ::kill(pid, 0) == 0; }

  std::string socket;
  fs::path log;
};

std::vector<Json> of_type(const std::vector<Json>& sent, const std::string& type) {
  std::vector<Json> out;
  for (auto& m : sent)
    if (m["type"] == type) out.push_back(m);
  return out;
}

TEST_F(ImageScan, ScansTheTestImageOnTheCurrentEngine) {
  auto sent = scan(1, engine_test::test_image());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), Json({{"type", "Scanning"}}));
  auto result = sent.back();
  ASSERT_EQ(result["type"], "Result") << result.dump();
  EXPECT_EQ(result["target"], engine_test::test_image() + " (busybox 1.35.0)");
  // The counts add up to the 8 entries checked below (1+2+3+1+1). Comparing dumped text also fixes
  // the order of the keys, which is not alphabetical here.
  EXPECT_EQ(result["summary"].dump(), R"({"critical":1,"high":2,"medium":3,"low":1,"unknown":1})");
  auto& vulns = result["vulnerabilities"];
  ASSERT_EQ(vulns.size(), 8u);
  // Parsing and dumping the expected text removes its line breaks but keeps its key order, so the
  // comparison covers the order of the fields too.
  EXPECT_EQ(vulns[0].dump(), Json::parse(R"({"id":"CVE-2022-48174","severity":"CRITICAL","pkg_name":"busybox",
    "installed_version":"1.35.0","fixed_version":"1.36.1",
    "title":"busybox: stack overflow vulnerability in ash.c leads to arbitrary code execution",
    "description":"There is a stack overflow vulnerability in ash.c:6030 in busybox before 1.35.",
    "primary_url":"https://avd.aquasec.com/nvd/cve-2022-48174"})").dump());
  EXPECT_EQ(vulns[5]["severity"], "medium") << "the scanner's case is kept";
  EXPECT_TRUE(vulns[1]["fixed_version"].is_null());
  EXPECT_TRUE(vulns[7]["title"].is_null());

  // Every stderr line, the bar's redraws split at their carriage returns.
  auto progress = of_type(sent, "Progress");
  // One matching message anywhere is enough for each flag, so the number and order of the progress
  // lines stay free.
  bool bar = false, vulndb = false;
  for (auto& p : progress) {
    auto text = p["message"].get<std::string>();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    bar = bar || text.find("KiB [") != std::string::npos;
    vulndb = vulndb || text.find("Need to update DB") != std::string::npos;
  }
  EXPECT_TRUE(bar && vulndb);

  auto recorded = runs();
  ASSERT_EQ(recorded.size(), 1u);
  auto cache = (dir() / "cache").string();
  // These are ten arguments with the image at index 9. The repository test relies on that: its
  // option takes index 9 and the value index 10, and a blank repository brings the size back to
  // 10.
  EXPECT_EQ(recorded[0]["args"], Json({"image", "--format", "json", "--scanners", "vuln", "--image-src", "docker",
                                      "--cache-dir", cache, engine_test::test_image()}));
  EXPECT_EQ(recorded[0]["dockerHost"], "unix://" + socket);
  EXPECT_TRUE(fs::exists(dir() / "cache" / "db"));
}

TEST_F(ImageScan, ReadsTheTableFromTheDatabaseRepository) {
  auto registry = engine_test::env("TARNOWICK_TEST_REGISTRY");
  if (!registry) GTEST_SKIP() << "needs the registry peer";
  auto table = root / "table.json";
  // The id exists only in this table, so finding it in the result shows that the table came from
  // the repository. The mixed-case "High" must still be counted under high.
  write_file(table, R"([{"id":"CVE-MIRROR-1","severity":"High","fixed":null,"title":"t","description":"d"}])");
  // The pid keeps test runs that share a registry from overwriting each other's table.
  auto ref = *registry + "/scanner-test-" + std::to_string(::getpid()) + "/db:2";
  ASSERT_EQ(run_program({(standin().parent_path() / "push-db").string(), ref, table.string()}), 0);
  auto sent = scan(1, engine_test::test_image(), "  " + ref + " ");
  ASSERT_EQ(sent.back()["type"], "Result");
  EXPECT_EQ(sent.back()["summary"]["high"], 1);
  EXPECT_EQ(sent.back()["vulnerabilities"][0]["id"], "CVE-MIRROR-1");
  auto args = runs().back()["args"];
  EXPECT_EQ(args[9], "--db-repository");
  EXPECT_EQ(args[10], ref) << "trimmed";
  scan(2, engine_test::test_image(), "   ");
  EXPECT_EQ(runs().back()["args"].size(), 10u) << "a blank repository is not passed";
}

TEST_F(ImageScan, RefusalsAndFailures) {
  struct Refusal {
    std::string image;
    std::string type, message;
  } refusals[] = {
      {"--config=/etc/passwd", "Other", "Invalid image reference: --config=/etc/passwd"},
      {"", "Other", "Invalid image reference: "},
  };
  // Text with leading dashes would reach the scanner as an option instead of an image. Both
  // refusals must come from the call itself, with nothing sent on the channel and no scanner
  // started.
  for (auto& r : refusals) {
    auto answer = call("scan_image", {{"image", r.image}, {"channel", channel(1)}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, Json({{"type", r.type}, {"message", r.message}})) << r.image;
  }
  EXPECT_TRUE(messages(1).empty());
  EXPECT_TRUE(runs().empty());

  // An image the engine does not have, and an engine that is gone: the scanner's last line.
  auto answer = call("scan_image", {{"image", "no-such-image:1"}, {"channel", channel(2)}});
  // Here the call succeeds, because the problem shows only once the scanner runs. It is then
  // reported as an Error message on the channel.
  ASSERT_TRUE(answer.ok);
  auto sent = wait_for(2, "Error");
  EXPECT_NE(sent.back()["message"].get<std::string>().find("No such image: no-such-image:1"), std::string::npos)
      << sent.back().dump();
  use_engine((root / "gone.sock").string());
  ASSERT_TRUE(call("scan_image", {{"image", engine_test::test_image()}, {"channel", channel(3)}}).ok);
  sent = wait_for(3, "Error");
  EXPECT_NE(sent.back()["message"].get<std::string>().find("Is the docker daemon running?"), std::string::npos)
      << sent.back().dump();

  // A missing program is noticed before the scan starts, so this time the call fails and the
  // channel stays empty.
  fs::remove(executable());
  answer = call("scan_image", {{"image", engine_test::test_image()}, {"channel", channel(4)}});
  EXPECT_EQ(answer.value, Json({{"type", "Other"}, {"message", "Trivy is not installed"}}));
  EXPECT_TRUE(messages(4).empty());
}

TEST_F(ImageScan, CancelAndASecondScanEndTheScannerProcess) {
  ::setenv("TARNOWICK_TRIVY_STANDIN_HOLD", "60", 1);
  ASSERT_TRUE(call("scan_image", {{"image", engine_test::test_image()}, {"channel", channel(1)}}).ok);
  wait_for(1, "Progress");
  for (int i = 0; i < 250 && runs().empty(); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(runs().size(), 1u);
  int first = runs()[0]["pid"];
  ::unsetenv("TARNOWICK_TRIVY_STANDIN_HOLD");
  // The first scanner keeps the HOLD it was started with; clearing the variable affects only this
  // second one, which can therefore finish.
  auto sent = scan(2, engine_test::test_image());
  EXPECT_EQ(sent.back()["type"], "Result");
  // There is no polling here: by the time the second scan has its Result, the first process must
  // already be gone.
  EXPECT_FALSE(alive(first)) << "the second scan ended the first";
  for (auto& m : messages(1)) EXPECT_TRUE(m["type"] == "Scanning" || m["type"] == "Progress") << m.dump();

  ::setenv("TARNOWICK_TRIVY_STANDIN_HOLD", "60", 1);
  ASSERT_TRUE(call("scan_image", {{"image", engine_test::test_image()}, {"channel", channel(3)}}).ok);
  for (int i = 0; i < 250 && runs().size() < 3; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(runs().size(), 3u);
  int third = runs()[2]["pid"];
  EXPECT_TRUE(alive(third));
  EXPECT_TRUE(call("cancel_scan").ok);
  // The process may end shortly after cancel_scan returns, so it gets up to 2 seconds.
  for (int i = 0; i < 100 && alive(third); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(alive(third));
  // A late Result or Error gets time to arrive, otherwise the check below could pass too early.
  std::this_thread::sleep_for(200ms);
  for (auto& m : messages(3)) EXPECT_TRUE(m["type"] == "Scanning" || m["type"] == "Progress") << m.dump();
  EXPECT_TRUE(call("cancel_scan").ok) << "nothing left to cancel";
}

// Scanners that misbehave: each is a small script in the scanner's place.
TEST_F(ImageScan, OutputThatCannotBeReadFailsTheScan) {
  const std::string vuln = R"({"VulnerabilityID":"X","Severity":"LOW","PkgName":"p","InstalledVersion":"1"})";
  struct Case {
    std::string name, script;
    // For an Error, message_start is the required beginning of the message, and an empty one means
    // the message must be empty. For a Result it is not looked at.
    std::string type, message_start;
  } cases[] = {
      {"empty report", "exit 0", "Error", "Failed to parse scan output: "},
      {"key twice", R"(echo '{"Results":[],"Results":[]}')", "Error", "Failed to parse scan output: "},
      {"no PkgName", R"(echo '{"Results":[{"Vulnerabilities":[{"VulnerabilityID":"X","Severity":"LOW","InstalledVersion":"1"}]}]}')",
       "Error", "Failed to parse scan output: "},
      {"text after the value", "echo '{}' '{}'", "Error", "Failed to parse scan output: "},
      {"not UTF-8", R"(printf '{"Results":[{"Target":"\377"}]}')", "Error", "Failed to parse scan output: "},
      {"exit 1, silent", "exit 1", "Error", ""},
      {"killed", "echo dying >&2; kill -9 $$", "Error", "dying"},
      {"Results null", R"(echo '{"Results":null,"SchemaVersion":2}')", "Result", ""},
      {"two targets", "echo '{\"Results\":[{\"Target\":\"\",\"Vulnerabilities\":[" + vuln + "]},{\"Target\":\"img\"},{\"Target\":\"later\",\"Vulnerabilities\":[" + vuln + "]}]}'",
       "Result", ""},
  };
  // Each case gets a channel of its own, from 11 on, so messages of an earlier case cannot satisfy
  // the wait.
  std::uint32_t callback = 10;
  for (auto& c : cases) {
    install_scanner("#!/bin/sh\n" + c.script + "\n");
    ASSERT_TRUE(call("scan_image", {{"image", "img"}, {"channel", channel(++callback)}}).ok);
    auto sent = wait_for(callback, c.type, 10s);
    ASSERT_FALSE(sent.empty());
    auto last = sent.back();
    EXPECT_EQ(last["type"], c.type) << c.name << last.dump();
    if (c.type == "Error") {
      auto text = last["message"].get<std::string>();
      if (c.message_start.empty())
        EXPECT_EQ(text, "") << c.name;
      else
        EXPECT_EQ(text.rfind(c.message_start, 0), 0u) << c.name << ": " << text;
    }
    if (c.name == "Results null") {
      // Null Results count as no findings: the scan still succeeds, with an empty target and zero
      // in each count.
      EXPECT_EQ(last.dump(), R"({"type":"Result","target":"","vulnerabilities":[],"summary":{"critical":0,"high":0,"medium":0,"low":0,"unknown":0}})");
    }
    // The targets are "", "img" and "later", and the first one that is not empty is reported. The
    // findings are summed over the targets: 1 + 0 + 1 gives 2 low.
    if (c.name == "two targets") {
      EXPECT_EQ(last["target"], "img");
      EXPECT_EQ(last["summary"]["low"], 2);
    }
  }
}

TEST_F(ImageScan, StandardErrorArrivesAsWholeLines) {
  // a, CR CR LF, b, LF, two blanks, LF, then a character split over two writes, and c at the end.
  install_scanner("#!/bin/sh\nprintf 'a\\r\\r\\nb\\n  \\n' >&2; printf 'caf\\303' >&2; sleep 0.2; printf '\\251 \\377ok\\n' >&2;"
                  " printf 'c' >&2; echo '{}'\n");
  ASSERT_TRUE(call("scan_image", {{"image", "img"}, {"channel", channel(1)}}).ok);
  auto sent = wait_for(1, "Result", 10s);
  std::vector<std::string> lines;
  for (auto& m : of_type(sent, "Progress")) lines.push_back(m["message"]);
  // The pause separates the bytes C3 and A9; decoding each read by itself would lose the é. FF is
  // not valid in UTF-8 and becomes U+FFFD. The blank line sends nothing, and c is sent although no
  // line end follows it.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "caf\u00e9 \uFFFDok", "c"}));
  EXPECT_EQ(sent.back()["type"], "Result") << "no Progress after the final message";
}

}  // namespace image_scan_cases
}  // namespace scanner_test
