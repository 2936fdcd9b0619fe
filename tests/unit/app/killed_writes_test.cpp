// The application killed (SIGKILL) in the middle of its writes: a settings
// store saved over and over, database transactions, the event history
// appended to and rotated. Each writer runs in a process of its own (this
// test program started again for one writer case), which is killed at a
// few moments; what it had stored must still read back.
#include "../../peers/engine_test_support.hpp"

#include "services/event_files.hpp"
#include "services/event_history.hpp"
#include "services/event_storage.hpp"
#include "shell/key_value_store.hpp"
#include "shell/sql/database.hpp"
#include "util/json.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

extern char** environ;

namespace killed_writes_cases {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kFolderVariable = "TARNOWICK_KILLED_WRITER_FOLDER";

std::optional<fs::path> writer_folder() {
  const char* v = std::getenv(kFolderVariable);
  if (!v) return std::nullopt;
  return fs::path(v);
}

// Marks that the writer has stored something, so the kill lands mid-work.
void mark_progress(const fs::path& folder) { std::ofstream(folder / "progress") << "1"; }

// --- the writers: each runs until it is killed ---------------------------------

TEST(KilledWriter, Store) {
  auto folder = writer_folder();
  if (!folder) GTEST_SKIP() << "started by KilledWrites.StoreReadsBack";
  shell::KeyValueStore store(*folder / "persist.json");
  for (std::uint64_t n = 0;; ++n) {
    store.set("n", n);
    store.set("payload", std::string(64 * 1024, static_cast<char>('a' + n % 26)));
    store.save();
    if (n == 3) mark_progress(*folder);
  }
}

TEST(KilledWriter, Database) {
  auto folder = writer_folder();
  if (!folder) GTEST_SKIP() << "started by KilledWrites.DatabaseReadsBack";
  auto db = shell::sql::Database::open(*folder / "tarnowick.db");
  db->execute("CREATE TABLE IF NOT EXISTS pairs (n INTEGER, half INTEGER, payload TEXT)", util::Json::array());
  const std::string payload(16 * 1024, 'p');
  for (std::int64_t n = 0;; ++n) {
    // Two rows per transaction: a kill may lose the pair, never half of it.
    db->transaction({{"INSERT INTO pairs VALUES ($1, 0, $2)", util::Json::array({n, payload})},
                     {"INSERT INTO pairs VALUES ($1, 1, $2)", util::Json::array({n, payload})}});
    if (n == 3) mark_progress(*folder);
  }
}

TEST(KilledWriter, EventHistory) {
  auto folder = writer_folder();
  if (!folder) GTEST_SKIP() << "started by KilledWrites.EventHistoryReadsBack";
  // Small files, so that rotations and pruning happen while it runs.
  auto store = std::make_shared<services::EventStorage>(
      services::EventStorageLimits{.batch_size = 1, .max_file_size = 8 * 1024, .max_files = 3});
  using engine_test::run;
  ASSERT_TRUE(run(store->initialize(*folder / "events")).ok());
  for (std::int64_t n = 1;; ++n) {
    services::EventMessage e;
    e.Type = services::EventType::container;
    e.Action = "start";
    e.Actor = services::EventActor{.ID = std::string(200, 'c'), .Attributes = std::nullopt};
    // Wall-clock stamps: a writer started again after a kill goes on after the last one.
    const std::int64_t nano =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    e.timeNano = nano;
    e.time = nano / 1'000'000'000;
    ASSERT_TRUE(run(store->append_event("LOCALHOST", e)).ok());
    if (n == 50) mark_progress(*folder);
  }
}

// --- killing them -------------------------------------------------------------

class KilledWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    if (writer_folder()) GTEST_SKIP() << "inside a writer";
    std::random_device rd;
    folder = fs::temp_directory_path() / ("tarnowick-killed-" + std::to_string(rd()) + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }

  // Starts this program for `writer`, waits until it has stored something,
  // lets it run on for `extra`, then kills it.
  void kill_writer_at(const std::string& writer, std::chrono::milliseconds extra) {
    fs::remove(folder / "progress");
    std::string filter = "--gtest_filter=KilledWriter." + writer;
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string variable = std::string(kFolderVariable) + "=" + folder.string();
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.push_back(variable);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    for (int i = 0; i < 1000 && !fs::exists(folder / "progress"); ++i) std::this_thread::sleep_for(10ms);
    const bool started = fs::exists(folder / "progress");
    std::this_thread::sleep_for(extra);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(started) << writer << " stored nothing within 10 s";
    ASSERT_TRUE(WIFSIGNALED(status)) << writer << " ended before it was killed";
  }

  fs::path folder;
  // Moments after the first writes: at once, and a little later, several writes in.
  const std::chrono::milliseconds moments[4] = {0ms, 3ms, 17ms, 60ms};
};

TEST_F(KilledWrites, StoreReadsBack) {
  for (auto at : moments) {
    SCOPED_TRACE(at.count());
    kill_writer_at("Store", at);
    std::ifstream in(folder / "persist.json", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    util::Json stored;
    ASSERT_NO_THROW(stored = util::parse_json(text)) << "a save cut short left a broken file";
    ASSERT_TRUE(stored.is_object());
    EXPECT_GE(stored.at("n").get<std::uint64_t>(), 3u);
    EXPECT_EQ(stored.at("payload").get<std::string>().size(), 64u * 1024);
    // The store opens it as its own, not as a file to keep aside.
    shell::KeyValueStore again(folder / "persist.json");
    EXPECT_TRUE(again.has("n"));
    EXPECT_FALSE(fs::exists(folder / "persist.json.unreadable"));
  }
}

TEST_F(KilledWrites, DatabaseReadsBack) {
  std::int64_t before = 0;
  for (auto at : moments) {
    SCOPED_TRACE(at.count());
    kill_writer_at("Database", at);
    auto db = shell::sql::Database::open(folder / "tarnowick.db");
    auto check = db->select("PRAGMA integrity_check", util::Json::array());
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].begin().value(), "ok");
    // Each run of the writer counts from 0 again: every n holds whole pairs.
    auto halves = db->select(
        "SELECT COUNT(*) AS odd FROM (SELECT n, SUM(half) AS second, COUNT(*) AS c FROM pairs GROUP BY n) "
        "WHERE c % 2 = 1 OR second * 2 != c",
        util::Json::array());
    EXPECT_EQ(halves[0]["odd"], 0) << "a transaction was half stored";
    const auto total = db->select("SELECT COUNT(*) AS total FROM pairs", util::Json::array())[0]["total"].get<std::int64_t>();
    EXPECT_GT(total, before) << "what was committed before is still there";
    before = total;
  }
}

TEST_F(KilledWrites, EventHistoryReadsBack) {
  for (auto at : moments) {
    SCOPED_TRACE(at.count());
    kill_writer_at("EventHistory", at);
    auto page = services::query_history(folder / "events", "LOCALHOST", {});
    ASSERT_TRUE(page.ok()) << page.error().display();
    ASSERT_FALSE(page.value().events.empty());
    // Newest first: nothing out of place, however the last write ended.
    const auto& events = page.value().events;
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LT(*events[i].timeNano, *events[i - 1].timeNano);
    auto stats = services::scan_event_files(folder / "events", "LOCALHOST");
    EXPECT_TRUE(stats.ok()) << stats.error().display();
  }
}

}  // namespace killed_writes_cases
