// The event store on a private folder: names, batches, the line format,
// rotation and pruning, one write per event, statistics and clearing.
#include "../events_fixture.hpp"

#include "services/event_files.hpp"
#include "services/event_storage.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <thread>

#include <limits>

namespace event_storage_cases {

using namespace events_test;
using services::EventFileKind;
using services::EventStorage;
using services::EventStorageLimits;

// 5 MiB, the size at which the current file rotates. The stores here are built with default
// limits, so this figure has to match the store's own default.
constexpr std::uint64_t kMax = 5'242'880;

// Each test gets its own folder and a store that is built but not initialized, so a test has to
// call open() before it expects anything on disk. The members depend on their order: dir is
// computed from tmp, and the store is destroyed before tmp.
class EventStore : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path dir = tmp.path() / "events";
  std::shared_ptr<EventStorage> store = std::make_shared<EventStorage>();

  // Initializes the given store, or the fixture's own when none is given. A failed ASSERT leaves
  // only this helper, not the test that called it; the same holds for append and flush.
  void open(std::shared_ptr<EventStorage> s = nullptr) {
    auto r = run((s ? s : store)->initialize(dir));
    ASSERT_TRUE(r.ok()) << r.error().display();
  }
  // Success means the store took the event, not that a line is on disk: the line may wait in
  // memory for a full batch or a flush, or the event may be dropped as a repeat.
  void append(const EventMessage& e, const std::string& host = "LOCALHOST") {
    auto r = run(store->append_event(host, e));
    ASSERT_TRUE(r.ok()) << r.error().display();
  }
  void flush(const std::string& host = "LOCALHOST") {
    auto r = run(store->flush_host(host));
    ASSERT_TRUE(r.ok()) << r.error().display();
  }
  // Goes past the event path straight to the file write, so the lines need not be events and no
  // repeat is filtered out. Lines are given without LF, which the store adds. The result is
  // returned unchecked because some tests expect a failure.
  dispatch::Result<void> write(const std::string& host, std::vector<std::string> lines) {
    return run(store->flush_events(host, std::move(lines)));
  }
  fs::path current(const std::string& host = "LOCALHOST") { return services::current_file_path(dir, host); }
};

TEST(EventFileNames, SanitizedHostKeysNameTheFiles) {
  // One underscore replaces a whole character, not each of its bytes: the two bytes of ü and the
  // four of the emoji each give one, and so does a stray byte that is not UTF-8. The last literal
  // is split because \xffb would be read as a single hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"LOCALHOST", "LOCALHOST"},
      {"host-1:/var/run/docker.sock", "host-1__var_run_docker_sock"},
      {"Zürich", "Z_rich"},
      {"a.b_c", "a_b_c"},
      {"😀x", "_x"},
      {std::string("a\xff" "b"), "a_b"},
  };
  for (const auto& [key, sanitized] : cases) EXPECT_EQ(services::sanitize_name(key), sanitized) << key;

  EXPECT_EQ(services::current_file_path("/d", "LOCALHOST"), fs::path("/d/events_LOCALHOST.jsonl"));
  EXPECT_EQ(services::current_file_path("/d", "host-1:/var/run/docker.sock"),
            fs::path("/d/events_host-1__var_run_docker_sock.jsonl"));
  EXPECT_EQ(services::rotated_file_path("/d", "LOCALHOST", 1700000000123),
            fs::path("/d/events_LOCALHOST_1700000000123.jsonl"));
  // Without a stamp the name takes one from the clock, so only its length can be compared: it must
  // have thirteen digits like the sample.
  auto now = services::rotated_file_path("/d", "LOCALHOST").filename().string();
  EXPECT_EQ(now.size(), std::string("events_LOCALHOST_1700000000123.jsonl").size()) << now;
}

TEST(EventFileNames, AFileBelongsToAHostOnlyByItsExactNames) {
  // What follows the host and an underscore must be digits only, and enough of them: 13 and 14
  // digits pass, while the four of 2375 do not, as they can be the port in another connection's
  // key. The last row shows a name refused for LOCALHOST being accepted for the host it belongs
  // to.
  const std::tuple<const char*, const char*, EventFileKind> cases[] = {
      {"events_LOCALHOST.jsonl", "LOCALHOST", EventFileKind::current},
      {"events_LOCALHOST_1700000000123.jsonl", "LOCALHOST", EventFileKind::rotated},
      {"events_LOCALHOST_17000000001234.jsonl", "LOCALHOST", EventFileKind::rotated},
      // Another connection whose key begins with this one's.
      {"events_LOCALHOST__run_x_sock.jsonl", "LOCALHOST", EventFileKind::none},
      {"events_LOCALHOST__run_x_sock_1700000000123.jsonl", "LOCALHOST", EventFileKind::none},
      {"events_TCP_http___h_2375.jsonl", "TCP_http___h", EventFileKind::none},
      {"events_LOCALHOSTX.jsonl", "LOCALHOST", EventFileKind::none},
      {"events_LOCALHOST_17000000001x3.jsonl", "LOCALHOST", EventFileKind::none},
      {"events_LOCALHOST_.jsonl", "LOCALHOST", EventFileKind::none},
      {"events_LOCALHOST.json", "LOCALHOST", EventFileKind::none},
      {"events_LOCALHOST__run_x_sock_1700000000123.jsonl", "LOCALHOST__run_x_sock", EventFileKind::rotated},
  };
  for (const auto& [name, h, kind] : cases) EXPECT_EQ(services::classify_event_file(name, h), kind) << name;
}

TEST_F(EventStore, TheFiftiethEventWritesTheBatchAndLinesAreCompactEvents) {
  open();
  // The times differ, so no event is dropped as a repeat and the count in memory really reaches
  // 49. No flush is called before the lines are read, so the fiftieth append itself must have
  // written them.
  for (int i = 1; i <= 49; ++i) append(container_event("start", i));
  EXPECT_FALSE(fs::exists(current())) << "49 events stay in memory";
  append(container_event("start", 50));
  auto lines = lines_of(current());
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.front(),
            R"({"Type":"container","Action":"start","Actor":{"ID":"c1","Attributes":{"name":"web"}},"time":1,"timeNano":1000000000})");

  // Members are written in their order, only when present.
  append(event(EventType::container, "die"), "FORMAT");
  append(EventMessage{}, "FORMAT");
  // A member that is present but empty is still written, as "" or {}, whereas an absent one leaves
  // no key at all, as the {} line of the default event shows.
  EventMessage bare_actor;
  bare_actor.Type = EventType::empty;
  bare_actor.Actor = services::EventActor{};
  bare_actor.scope = services::EventScope::empty;
  append(bare_actor, "FORMAT");
  flush("FORMAT");
  EXPECT_EQ(read_file(current("FORMAT")),
            "{\"Type\":\"container\",\"Action\":\"die\"}\n{}\n{\"Type\":\"\",\"Actor\":{},\"scope\":\"\"}\n");
}

// The sum of file and batch decides: kMax - 1000 + 1000 is exactly the limit and stays, one byte
// more rotates. A missing or empty file is not rotated however large the batch, so a single file
// can exceed the limit.
TEST_F(EventStore, RotatesOnlyWhenTheFileWouldPassTheLimit) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> existing;  // size of the current file; none: no file
    std::uint64_t batch;                    // bytes of the batch, LF included
    bool rotates;
  } cases[] = {
      {"ends exactly at the limit", kMax - 1000, 1000, false},
      {"one byte past the limit", kMax - 1000, 1001, true},
      {"first batch above the limit, no file", std::nullopt, kMax + 10, false},
      {"first batch above the limit, empty file", 0, kMax + 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own folder and a new store, because a store keeps the first folder it
    // was given. Reassigning dir is enough for open() and current() to follow.
    TempDir t;
    dir = t.path();
    store = std::make_shared<EventStorage>();
    open();
    std::string old_content;
    if (c.existing) {
      // One line of exactly the wanted size, its LF included. Size 0 is handled apart, since
      // subtracting one from an unsigned zero would wrap round to a huge length.
      old_content = std::string(*c.existing ? *c.existing - 1 : 0, 'o') + (*c.existing ? "\n" : "");
      write_file(current(), old_content);
    }
    auto r = write("LOCALHOST", {std::string(c.batch - 1, 'n')});
    ASSERT_TRUE(r.ok()) << r.error().display();
    auto names = names_in(dir);
    if (c.rotates) {
      ASSERT_EQ(names.size(), 2u);
      // Index 1 is the rotated file as long as the names come sorted: after the shared prefix, '.'
      // sorts before '_', so the current file is first.
      EXPECT_EQ(services::classify_event_file(names[1], "LOCALHOST"), EventFileKind::rotated) << names[1];
      EXPECT_EQ(read_file(dir / names[1]), old_content) << "the old file moved whole";
      EXPECT_EQ(fs::file_size(current()), c.batch) << "the batch starts the new file";
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"events_LOCALHOST.jsonl"});
      EXPECT_EQ(fs::file_size(current()), c.existing.value_or(0) + c.batch);
    }
  }
}

TEST_F(EventStore, ARotationKeepsTwentyRotatedFilesAndLeavesOtherHostsAlone) {
  open();
  // Twenty rotated files are already the full number, so the rotation below makes twenty-one and
  // exactly one has to go.
  for (int i = 0; i < 20; ++i) write_file(dir / fmt::format("events_LOCALHOST_{}.jsonl", 1600000000000 + i), "{}\n");
  // These stamps are older than all of LOCALHOST's, so pruning that matched by prefix or looked at
  // the whole folder would delete them first.
  const std::vector<std::string> others = {"events_LOCALHOST__run_x_sock_1500000000000.jsonl",
                                           "events_LOCALHOST__run_x_sock.jsonl", "events_OTHER_1500000000000.jsonl"};
  for (const auto& n : others) write_file(dir / n, "{}\n");
  // The file is exactly at the limit, so even the three bytes of the next batch force a rotation.
  write_file(current(), std::string(kMax - 1, 'o') + "\n");

  ASSERT_TRUE(write("LOCALHOST", {"{}"}).ok());

  std::vector<std::string> rotated;
  for (const auto& n : names_in(dir))
    if (services::classify_event_file(n, "LOCALHOST") == EventFileKind::rotated) rotated.push_back(n);
  ASSERT_EQ(rotated.size(), 20u);
  EXPECT_EQ(rotated.front(), "events_LOCALHOST_1600000000001.jsonl") << "the smallest name went";
  EXPECT_EQ(fs::file_size(dir / rotated.back()), kMax) << "the newest rotated file is the old current file";
  for (const auto& n : others) EXPECT_TRUE(fs::exists(dir / n)) << n << " belongs to another connection";
  EXPECT_EQ(read_file(current()), "{}\n");
}

TEST_F(EventStore, ConcurrentWritesOfOneHostNeverInterleaveAroundARotation) {
  open();
  // Twelve writers of 1 MiB each: several rotations, each decided on a size
  // that no other writer changes in between.
  constexpr int writers = 12;
  // With its LF each line is 1 MiB, so five fill a file exactly to the limit and the sixth rotates
  // it. Twelve writes end as files of 5, 5 and 2 MiB.
  const std::string line(1024 * 1024 - 1, 'x');
  std::vector<std::future<dispatch::Result<void>>> done;
  // All writers are started before any is waited for, so their writes can overlap. The folder is
  // read only after every future has returned.
  for (int i = 0; i < writers; ++i)
    done.push_back(boost::asio::co_spawn(runtime::io(), store->flush_events("LOCALHOST", {line}), boost::asio::use_future));
  for (auto& d : done) ASSERT_TRUE(d.get().ok());

  std::uint64_t total = 0;
  for (const auto& n : names_in(dir)) {
    auto size = fs::file_size(dir / n);
    EXPECT_LE(size, kMax) << n;
    EXPECT_EQ(size % (1024 * 1024), 0u) << n << ": whole lines only";
    total += size;
  }
  EXPECT_EQ(total, std::uint64_t{writers} * 1024 * 1024) << "no batch lost or doubled";
}

TEST_F(EventStore, EachEventIsStoredOncePerConnection) {
  open();
  for (int t = 1; t <= 5; ++t) append(container_event("start", t));
  // A reconnect replays from a whole second: the same events come again.
  for (int t = 3; t <= 6; ++t) append(container_event("start", t));
  append(container_event("start", 6, 1));  // newer by a nanosecond
  append(event(EventType::image, "pull"));    // without timeNano: cannot be told apart, stored
  append(event(EventType::image, "pull"));
  append(container_event("start", 2), "OTHER");  // another connection has its own history
  flush();
  flush("OTHER");
  // Five first events, second 6 from the replay, the one a nanosecond later, and both image pulls:
  // 5 + 1 + 1 + 2 = 9. Seconds 3 to 5 of the replay are dropped.
  EXPECT_EQ(lines_of(current()).size(), 9u);
  EXPECT_EQ(lines_of(current("OTHER")).size(), 1u);

  // A new run learns the newest stored event from the files.
  store = std::make_shared<EventStorage>();
  open();
  // Equal to the newest stored time, so it is refused, as is second 5 after it. Only second 7 is
  // new, which takes the file from 9 lines to 10.
  append(container_event("start", 6, 1));
  append(container_event("start", 5));
  append(container_event("die", 7));
  flush();
  auto lines = lines_of(current());
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.back(), services::encode_event(container_event("die", 7)));
}

TEST_F(EventStore, EventsArrivingSlightlyOutOfOrderAreAllKept) {
  open();
  // Sets the newest time to 100 s, from which the window reaches back 5 s. 99.997 is kept once and
  // refused the second time because that very time was already taken; 96 is 4 s back and kept;
  // 94.999999999 is one nanosecond beyond the window and dropped.
  append(container_event("start", 100));
  append(container_event("create", 99, 997'000'000));  // stamped 3 ms earlier, published later
  append(container_event("create", 99, 997'000'000));  // and sent again
  append(container_event("attach", 96));                // within the replay window
  append(container_event("pull", 94, 999'999'999));    // more than 5 s older: a replay
  flush();
  std::vector<std::string> actions;
  for (const auto& l : lines_of(current())) actions.push_back(*services::decode_event(l)->Action);
  EXPECT_EQ(actions, (std::vector<std::string>{"start", "create", "attach"}));
}

TEST_F(EventStore, TimesAtTheEndsOfTheRangeAreStoredOnce) {
  // A window reaching past the smallest time ends there instead of wrapping round and refusing everything.
  const std::int64_t low = std::numeric_limits<std::int64_t>::min();
  open();
  // Five seconds before this time lies below the smallest 64-bit value, so the window's start has
  // to be held at that value. The next event, one nanosecond older, then still falls inside, and
  // its repeat is refused as a known time.
  append(event(EventType::container, "first", 0, low + 2));
  append(event(EventType::container, "second", 0, low + 1));
  append(event(EventType::container, "second", 0, low + 1));
  flush();
  std::vector<std::string> actions;
  for (const auto& l : lines_of(current())) actions.push_back(*services::decode_event(l)->Action);
  EXPECT_EQ(actions, (std::vector<std::string>{"first", "second"}));
}

TEST_F(EventStore, FlushAllWritesTheOtherHostsWhenOneFails) {
  open();
  // A directory stands where BAD's file should be, so opening it for writing fails while the other
  // hosts' paths stay usable.
  fs::create_directories(current("BAD"));  // its current file cannot be opened
  for (auto host : {"BAD", "GOOD", "ALSO"}) append(container_event("start", 1), host);
  auto r = run(store->flush_all());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), dispatch::ErrorKind::IoError);
  EXPECT_EQ(lines_of(current("GOOD")).size(), 1u);
  EXPECT_EQ(lines_of(current("ALSO")).size(), 1u);
  // The failed lines are consumed, never written twice.
  fs::remove(current("BAD"));
  // With the obstacle gone a write for BAD would now succeed, so the missing file proves that no
  // line was kept for a retry.
  ASSERT_TRUE(run(store->flush_all()).ok());
  EXPECT_FALSE(fs::exists(current("BAD")));
}

TEST_F(EventStore, AWriteBeforeInitializeFails) {
  auto r = write("LOCALHOST", {"{}"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(dispatch::serialize_app_error(r.error()).dump(),
            R"({"type":"Other","message":"Event storage not initialized"})");
  // An empty batch is accepted even before initialize, so callers need not check for pending lines
  // first.
  EXPECT_TRUE(write("LOCALHOST", {}).ok()) << "nothing to write is no error";
}

TEST_F(EventStore, TheFirstFolderWinsAndIsCreated) {
  auto first = run(store->initialize(dir / "a" / "b"));
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  // A later initialize succeeds but changes nothing: its value is the folder already in use, and
  // the folder asked for is not created.
  auto second = run(store->initialize(dir / "c"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), dir / "a" / "b");
  EXPECT_FALSE(fs::exists(dir / "c"));

  // A regular file as parent makes creating the folder impossible. A new store is needed because
  // the fixture's own has already settled on its folder and would report success.
  write_file(tmp.path() / "file", "x");
  auto blocked = std::make_shared<EventStorage>();
  auto r = run(blocked->initialize(tmp.path() / "file" / "events"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), dispatch::ErrorKind::IoError);
}

TEST_F(EventStore, StatisticsAreScannedOnceAndThenFollowTheWrites) {
  open();
  // This scan of an empty folder puts zeros in the cache, and the later figures build on them.
  auto first = run(store->stats("LOCALHOST"));
  ASSERT_TRUE(first.ok()) << first.error().display();
  EXPECT_EQ(json_codec::to_json(first.value()).dump(),
            util::Json({{"fileSize", 0}, {"eventCount", 0}, {"filePath", current().string()}}).dump());

  write_file(current(), "{}\n{}\n");  // not written by the store: the cache does not see it
  EXPECT_EQ(run(store->stats("LOCALHOST")).value().eventCount, 0u);

  for (int t = 1; t <= 3; ++t) append(container_event("start", t));
  flush();
  std::uint64_t bytes = 0;
  for (int t = 1; t <= 3; ++t) bytes += line_of(container_event("start", t)).size();
  auto after = run(store->stats("LOCALHOST")).value();
  // The cached 0 plus the three lines written, although the file now also holds the two foreign
  // ones. The size likewise counts only the bytes the store wrote.
  EXPECT_EQ(after.eventCount, 3u);
  EXPECT_EQ(after.fileSize, bytes);
}

TEST_F(EventStore, AScanCountsEveryLineOfTheHostsOwnFiles) {
  open();
  write_file(current(), "{}\n\n{}");                                   // 3 lines, the last without LF
  write_file(dir / "events_LOCALHOST_1600000000000.jsonl", "{}\n{}\n");  // 2 lines
  write_file(dir / "events_LOCALHOST__run_x_sock.jsonl", "{}\n{}\n{}\n");
  // A directory and a symbolic link with valid rotated names must both be passed over; following
  // the link would count the current file twice.
  fs::create_directories(dir / "events_LOCALHOST_1600000000001.jsonl");
  fs::create_symlink(current(), dir / "events_LOCALHOST_1600000000002.jsonl");
  auto s = run(store->stats("LOCALHOST"));
  ASSERT_TRUE(s.ok()) << s.error().display();
  // 3 + 2 lines, the blank one and the unterminated one included. Both files have 6 bytes: 3 + 1 +
  // 2 and 3 + 3.
  EXPECT_EQ(s.value().eventCount, 5u);
  EXPECT_EQ(s.value().fileSize, 6u + 6u);
}

TEST_F(EventStore, AFileThatIsNotUtf8FailsTheScanAndNothingIsCached) {
  open();
  write_file(current(), "{}\n\xff\xfe\n");
  auto s = run(store->stats("LOCALHOST"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(dispatch::serialize_app_error(s.error()).dump(),
            R"({"type":"IoError","message":"stream did not contain valid UTF-8"})");
  // The same store must scan again after the failure. A cached error or partial count would hide
  // the repaired file.
  write_file(current(), "{}\n");
  EXPECT_EQ(run(store->stats("LOCALHOST")).value().eventCount, 1u);
}

TEST_F(EventStore, ClearDeletesTheHostsFilesAndPendingLinesOnly) {
  open();
  write_file(dir / "events_LOCALHOST_1600000000000.jsonl", "{}\n");
  write_file(dir / "events_LOCALHOST__run_x_sock.jsonl", "{}\n");
  append(container_event("start", 1));
  flush();
  // One line from the older rotated file and one just flushed. Asking here also fills the cache,
  // so the zero after the clear shows that the cached figures went too.
  ASSERT_EQ(run(store->stats("LOCALHOST")).value().eventCount, 2u);
  append(container_event("start", 2));  // pending

  ASSERT_TRUE(run(store->clear("LOCALHOST")).ok());
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"events_LOCALHOST__run_x_sock.jsonl"});
  flush();
  EXPECT_FALSE(fs::exists(current())) << "the pending line was discarded";
  EXPECT_EQ(run(store->stats("LOCALHOST")).value().eventCount, 0u) << "scanned afresh";

  // Clearing keeps the record of times already taken: second 2 was accepted by the append before
  // the clear, so it is refused now even though its line was discarded while pending.
  append(container_event("start", 2));
  flush();
  EXPECT_FALSE(fs::exists(current())) << "an event stored before the clear is not stored again";
}

TEST_F(EventStore, TheFlushTaskWritesPendingLinesEveryPeriod) {
  // The short period keeps the test quick. The test itself never flushes and stays far below fifty
  // events, so the lines can only come from the task.
  store = std::make_shared<EventStorage>(EventStorageLimits{.flush_interval = std::chrono::milliseconds(50)});
  open();
  store->start_flush_task();
  // A second start must be harmless: the exact line counts below would show any line written
  // twice.
  store->start_flush_task();
  append(container_event("start", 1));
  // One deadline covers both waits, so a task that never writes fails the test after about five
  // seconds instead of hanging it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Wait for the line, not the file: a flush creates the file before it writes to it.
  while (lines_of(current()).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(lines_of(current()).size(), 1u);
  append(container_event("start", 2));
  while (lines_of(current()).size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(lines_of(current()).size(), 2u);
}

TEST_F(EventStore, PendingLinesAreWrittenWhenTheStoreGoes) {
  open();
  append(container_event("start", 1));
  // Drops the fixture's reference, and the file is read at once, so the pending line must be
  // written before the destructor returns. current() needs only dir and still works without a
  // store.
  store.reset();
  EXPECT_EQ(lines_of(current()).size(), 1u);
}

}  // namespace event_storage_cases
