// Container logs on both engines: the live stream in batches, pages of older
// lines, stopping, and exports checked against the engine's own lines.
#include "container_io_fixture.hpp"

#include "commands/logs.hpp"

#include <fstream>
#include <thread>

namespace container_logs_cases {

using namespace io_test;
namespace fs = std::filesystem;

// Reads the log stream back from what the page recorded. A test opens a stream on a numbered
// channel, waits with wait_entries(), then compares entries(), which flattens the batches in
// delivery order. The channel number is chosen by the test and is matched against the callback id
// of each delivery, so using a fresh number for each stream keeps a replaced stream's lines apart
// from its successor's.
class ContainerLogs : public IoFixture {
 protected:
  void register_more(dispatch::CommandTable& t) override { commands::register_logs_commands(t); }

  // The entries delivered on channel `id` so far, in order, and whether its end mark came.
  std::vector<Json> batches(std::uint32_t id, bool* ended = nullptr) {
    // Scans all deliveries from the beginning on each call, so the result grows and never loses
    // earlier batches. `ended` is only ever set to true; the caller has to start it at false.
    std::vector<Json> out;
    for (const auto& d : page->deliveries()) {
      if (d.callback_id != id) continue;
      if (d.payload.contains("end")) {
        if (ended) *ended = true;
        continue;
      }
      out.push_back(d.payload["message"]);
    }
    return out;
  }
  std::vector<Json> entries(std::uint32_t id) {
    std::vector<Json> out;
    for (const auto& b : batches(id))
      for (const auto& e : b["entries"]) out.push_back(e);
    return out;
  }
  // Waits until channel `id` has delivered `n` entries (or its end mark).
  void wait_entries(std::uint32_t id, std::size_t n, std::chrono::seconds limit = 30s) {
    // Running out of time is silent here: the function just returns, so the caller must check the
    // number of entries itself.
    auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
      ended = false;
      batches(id, &ended);
      if (entries(id).size() >= n || ended) return;
      std::this_thread::sleep_for(20ms);
    }
  }
  static std::string channel(std::uint32_t id) { return "__CHANNEL__:" + std::to_string(id); }

  // A container that prints `lines` numbered lines on standard output and
  // one on standard error, then waits. The engine copies the two streams on
  // their own, so a standard error line written right after many standard
  // output lines can be logged before some of them: the pause keeps it last.
  std::string logging_container(int lines, Json extra = Json::object()) {
    // The container logs `lines` + 1 entries in all: 120 gives line1 to line120, then oops.
    std::string script = "i=1; while [ $i -le " + std::to_string(lines) + " ]; do echo line$i; i=$((i+1)); done; "
                         "sleep 0.2; echo oops >&2; sleep 3600";
    auto id = run_container({"sh", "-c", script}, {}, std::move(extra));
    // Once the last line is logged the others are too, so tests can count on a complete log from
    // here on.
    wait_logged(id, "oops");
    return id;
  }
  void wait_logged(const std::string& id, const std::string& text) {
    // Up to 300 tries with 20 ms between them, so at least 6 s before giving up. The far future
    // bound asks for the newest page, which is where the awaited line turns up.
    for (int i = 0; i < 300; ++i) {
      auto all = ok("load_more_logs", {{"containerId", id}, {"olderThan", "2100-01-01T00:00:00Z"}, {"option", Json::object()}});
      for (const auto& e : all)
        if (e["message"] == text) return;
      std::this_thread::sleep_for(20ms);
    }
    // FAIL returns from this function only; the calling test carries on, already marked as failed.
    FAIL() << "the container never logged " << text;
  }
  std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};
INSTANTIATE_TEST_SUITE_P(Engines, ContainerLogs, ::testing::ValuesIn(kEngines), engine_name);

TEST_P(ContainerLogs, LiveStreamComesInBatchesOf50WithNumberedEntries) {
  auto id = logging_container(120);
  ok("handle_logs", {{"option", Json::object()}, {"channel", channel(1)}, {"containerId", id}});
  wait_entries(1, 121);
  auto got = entries(1);
  // An assertion that stops the test, because the loop below indexes up to entry 120.
  ASSERT_EQ(got.size(), 121u);
  for (std::size_t i = 0; i < 120; ++i) {
    EXPECT_EQ(got[i]["id"], id + "-" + std::to_string(i + 1));
    EXPECT_EQ(got[i]["message"], "line" + std::to_string(i + 1));
    EXPECT_EQ(got[i]["stream"], "stdout");
    EXPECT_TRUE(got[i]["timestamp"].get<std::string>().ends_with("+00:00")) << got[i];
  }
  EXPECT_EQ(got[120]["stream"], "stderr");
  for (const auto& b : batches(1)) {
    // With at most 50 entries in a batch, the 121 entries need at least three batches.
    EXPECT_LE(b["entries"].size(), 50u);
    EXPECT_FALSE(b["entries"].empty());
    EXPECT_EQ(b["is_throttled"], false);
  }

  // A second stream of the same container ends the first one and counts from 1 again.
  ok("handle_logs", {{"option", {{"tail", "5"}}}, {"channel", channel(2)}, {"containerId", id}});
  // The last 5 of the 121 lines are line117 to line120 and oops, so the stream starts at line117
  // and its ids restart at 1.
  wait_entries(2, 5);
  EXPECT_EQ(entries(2).front()["id"], id + "-1");
  EXPECT_EQ(entries(2).front()["message"], "line117");
  // Process 1's standard output is what the engine logs. Output of the exec itself would go to the
  // exec's connection and never reach the log.
  sh(id, "echo late > /proc/1/fd/1");
  wait_entries(2, 6);
  EXPECT_EQ(entries(2).back()["message"], "late");
  // Checked after "late" arrived on channel 2, so a first stream that was still alive would have
  // had its chance to deliver it as well.
  EXPECT_EQ(entries(1).size(), 121u) << "the replaced stream sends nothing more";

  EXPECT_EQ(ok("stop_logs", {{"id", id}}), nullptr);
  EXPECT_EQ(ok("stop_logs", {{"id", id}}), nullptr) << "twice is no error";
  EXPECT_EQ(ok("stop_logs", {{"id", "never-streamed"}}), nullptr);
  sh(id, "echo after-stop > /proc/1/fd/1");
  // That nothing arrives cannot be waited for, so a stray line gets a fixed 200 ms to show up.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(entries(2).back()["message"], "late");
}

TEST_P(ContainerLogs, AMissingContainerIsRefusedNotLeftConnecting) {
  auto r = refused("handle_logs", {{"option", Json::object()}, {"channel", channel(3)}, {"containerId", "twk-no-such"}});
  EXPECT_EQ(r["type"], "DockerApiError") << r;
  EXPECT_NE(r["message"].get<std::string>().find("404"), std::string::npos) << r;
  auto history = refused("load_more_logs", {{"containerId", "twk-no-such"}, {"olderThan", "2100-01-01T00:00:00Z"}, {"option", Json::object()}});
  EXPECT_EQ(history["type"], "Other");
  EXPECT_TRUE(history["message"].get<std::string>().starts_with("Failed to get log: Docker responded with status code 404")) << history;
  // A malformed option is answered with a plain string, not with the {type, message} object that
  // an engine error gives above.
  auto bad = refused("handle_logs", {{"option", {{"since", "yesterday"}}}, {"channel", channel(4)}, {"containerId", "x"}});
  EXPECT_TRUE(bad.is_string()) << bad;
}

TEST_P(ContainerLogs, HistoryPagesEndAtTheInstantAskedFor) {
  auto id = logging_container(300);
  // 301 lines are logged and a page holds the newest 200, so this one runs from line102 to oops.
  auto page = ok("load_more_logs", {{"containerId", id}, {"olderThan", "2100-01-01T00:00:00.999Z"}, {"option", {{"tail", "5000"}, {"follow", true}}}});
  ASSERT_EQ(page.size(), 200u) << "200 lines, not followed, whatever the option says";
  // 4102444800999 is the asked instant, 2100-01-01T00:00:00.999Z, in Unix milliseconds; the number
  // after it is the position in the page, from 1.
  EXPECT_EQ(page[0]["id"], id + "-history-4102444800999-1");
  EXPECT_EQ(page.back()["message"], "oops");
  // The page before the oldest shown line ends right before it, also within its second.
  auto oldest = page[0];
  auto older = ok("load_more_logs", {{"containerId", id}, {"olderThan", oldest["timestamp"]}, {"option", Json::object()}});
  auto oldest_at = util::parse_rfc3339(oldest["timestamp"].get<std::string>());
  ASSERT_TRUE(oldest_at);
  // Strictly less: a line stamped with exactly the asked instant belongs to the page already shown
  // and must not come twice.
  for (const auto& e : older) EXPECT_LT(util::parse_rfc3339(e["timestamp"].get<std::string>()), oldest_at) << e;
  // Podman writes times in whole seconds, which cannot tell the lines of one
  // second apart; with a fraction every older line comes, up to the oldest.
  if (oldest["timestamp"].get<std::string>().find('.') != std::string::npos) {
    // Skips the four letters of "line": "line102" gives 102, so 101 older lines are expected,
    // line1 to line101.
    const int oldest_number = std::stoi(oldest["message"].get<std::string>().substr(4));
    ASSERT_EQ(older.size(), static_cast<std::size_t>(oldest_number - 1)) << "every line before the page, however far back";
    EXPECT_EQ(older.front()["message"], "line1");
    EXPECT_EQ(older.back()["message"], "line" + std::to_string(oldest_number - 1)) << "no line of the oldest one's second is lost";
    // Positions count from the oldest line of the page, so the last entry's number equals the page
    // size.
    EXPECT_EQ(older.back()["id"], id + "-history-" + std::to_string(util::unix_millis(*oldest_at)) + "-" + std::to_string(older.size()));
  }
}

TEST_P(ContainerLogs, ATerminalContainersRawOutputBecomesLines) {
  // A terminal turns each \n into \r\n and its output carries no stream headers. Exact matches on
  // "one" and "three" therefore also show that the carriage return is dropped.
  auto id = run_container({"sh", "-c", "echo one; printf 'two\\nthree\\n'; sleep 3600"}, {}, {{"Tty", true}});
  wait_logged(id, "three");
  auto page = ok("load_more_logs", {{"containerId", id}, {"olderThan", "2100-01-01T00:00:00Z"}, {"option", Json::object()}});
  ASSERT_EQ(page.size(), 3u) << page;
  EXPECT_EQ(page[0]["message"], "one");
  EXPECT_EQ(page[2]["message"], "three");
  // A terminal merges both streams into one, which is reported as stdout.
  EXPECT_EQ(page[1]["stream"], "stdout");

  ok("handle_logs", {{"option", Json::object()}, {"channel", channel(5)}, {"containerId", id}});
  wait_entries(5, 3);
  EXPECT_EQ(entries(5).size(), 3u);
  ok("stop_logs", {{"id", id}});

  auto out = local_dir() / "tty.txt";
  ok("handle_export_logs", {{"containerId", id}, {"savePath", out.string()}, {"option", {{"format", "txt"}}}});
  auto text = read_file(out);
  EXPECT_NE(text.find(" [stdout] two\n"), std::string::npos) << text;
}

TEST_P(ContainerLogs, ExportsHoldTheEnginesLinesFiltered) {
  // The pause keeps the standard error line after the others (see logging_container).
  auto id = run_container({"sh", "-c",
                           "echo 'GET /index'; echo 'get lower'; echo 'post Error'; printf '\\033[31mred\\033[0m\\n'; "
                           "printf 'bad \\377 byte\\n'; sleep 0.2; echo oops >&2; sleep 3600"});
  // The export takes what is logged at that moment, so all six lines have to be there first.
  wait_logged(id, "oops");
  auto dir = local_dir();

  ok("handle_export_logs", {{"containerId", id}, {"savePath", (dir / "all.txt").string()}, {"option", {{"format", "JSON"}}}});
  auto text = read_file(dir / "all.txt");
  std::vector<std::string> lines;
  // Collects only pieces closed by a newline, so a last line written without one would be missing
  // from the count below.
  for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(text.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 6u) << "upper-case JSON writes text lines: " << text;
  EXPECT_TRUE(lines[0].ends_with(" [stdout] GET /index")) << lines[0];
  EXPECT_TRUE(lines[3].ends_with(" [stdout] \x1b[31mred\x1b[0m")) << "escapes unchanged";
  // printf's \377 is the byte 0xFF, which can never occur in UTF-8; it comes out as the three
  // bytes EF BF BD.
  EXPECT_TRUE(lines[4].ends_with("bad \xEF\xBF\xBD byte")) << "invalid UTF-8 as U+FFFD";
  EXPECT_TRUE(lines[5].ends_with(" [stderr] oops"));

  // Without regard to case, ^get matches "GET /index" and "get lower". The anchor works only
  // because the filter sees the bare message, without time and stream in front.
  ok("handle_export_logs", {{"containerId", id}, {"savePath", (dir / "get.json").string()},
                            {"option", {{"format", "json"}, {"filter", {{"keyword", "^get"}, {"case_sensitive", false}, {"use_regex", true}}}}}});
  auto doc = util::parse_json(read_file(dir / "get.json"));
  EXPECT_EQ(doc["container"], id);
  EXPECT_EQ(doc["filter"], "^get");
  ASSERT_EQ(doc["entries"].size(), 2u) << doc;
  // Comparing the whole object proves that an entry has these three keys and no others. The
  // timestamp is copied from the result, as its value cannot be known beforehand.
  EXPECT_EQ(doc["entries"][0], (Json{{"timestamp", doc["entries"][0]["timestamp"]}, {"stream", "stdout"}, {"message", "GET /index"}}));
  EXPECT_TRUE(doc["exported_at"].get<std::string>().ends_with("+00:00"));

  ok("handle_export_logs", {{"containerId", id}, {"savePath", (dir / "err.json").string()},
                            {"option", {{"format", "json"}, {"filter", {{"keyword", "ERROR"}, {"case_sensitive", false}, {"use_regex", false}}}}}});
  // Only "post Error" contains the keyword once case is ignored.
  EXPECT_EQ(util::parse_json(read_file(dir / "err.json"))["entries"].size(), 1u);
  ok("handle_export_logs", {{"containerId", id}, {"savePath", (dir / "none.json").string()},
                            {"option", {{"format", "json"}, {"filter", {{"keyword", "stdout"}, {"case_sensitive", false}, {"use_regex", false}}}}}});
  auto none = read_file(dir / "none.json");
  // The raw text is compared, which pins the order of the fields and the compact form; a parsed
  // document would hide both.
  EXPECT_TRUE(none.ends_with(R"(,"filter":"stdout","entries":[]})")) << "stream names are never searched: " << none;

  // Failures say why and leave the file alone.
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // export is tried.
    std::ofstream(dir / "keep.txt") << "keep";
  }
  auto bad_regex = refused("handle_export_logs", {{"containerId", id}, {"savePath", (dir / "keep.txt").string()},
                                                  {"option", {{"format", "txt"}, {"filter", {{"keyword", "("}, {"case_sensitive", true}, {"use_regex", true}}}}}});
  ASSERT_TRUE(bad_regex.is_string()) << bad_regex;
  EXPECT_TRUE(bad_regex.get<std::string>().starts_with("Invalid regex: ")) << bad_regex;
  // Opening the file for writing would have emptied it, so the old text shows that the bad regex
  // was caught before that.
  EXPECT_EQ(read_file(dir / "keep.txt"), "keep");
  auto missing = refused("handle_export_logs", {{"containerId", "twk-no-such"}, {"savePath", (dir / "missing.txt").string()}, {"option", {{"format", "txt"}}}});
  ASSERT_TRUE(missing.is_string()) << missing;
  EXPECT_NE(missing.get<std::string>().find("404"), std::string::npos) << missing;
  // The engine's 404 must come before the file is created, or a failed export would leave an empty
  // file behind.
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));
  // The folders no/such do not exist, and the export is expected to fail instead of creating them.
  auto nowhere = refused("handle_export_logs", {{"containerId", id}, {"savePath", (dir / "no/such/x.txt").string()}, {"option", {{"format", "txt"}}}});
  EXPECT_TRUE(nowhere.get<std::string>().starts_with("Failed to create file: ")) << nowhere;
}

}  // namespace container_logs_cases
