// Reading the event history back: paging without and with filters, what is
// skipped, what fails, and the export files.
#include "../events_fixture.hpp"

#include "services/event_files.hpp"
#include "services/event_history.hpp"

#include <sys/stat.h>

#include <limits>

namespace event_history_cases {

using namespace events_test;
using services::EventPage;
using services::LoadEventsOptions;

// Checks how stored events, one JSON object per line, are read back as history pages, as the
// latest events within a time window and as export files. The fixture writes lines to a current or
// a rotated file in its own temporary folder, runs a query and reduces the page to seconds for
// comparison. A query without filters walks the files from the newest and may stop early, while
// one with filters collects and sorts the matches, so several tests run both forms. Matching and
// CSV rules are called directly, and the last fixture goes through the commands the page uses.
class EventHistory : public ::testing::Test {
 protected:
  TempDir tmp;
  // Initialised from tmp, so tmp has to stay declared before it.
  fs::path dir = tmp.path();

  // Writes events to the current file (or a rotated file with stamp `ms`).
  void store(const std::vector<EventMessage>& events, std::optional<std::int64_t> ms = {},
             const std::string& host = "LOCALHOST") {
    // The lines are appended, so a second call for the same host and stamp puts its events after
    // the earlier ones, as later events would be.
    std::string bytes;
    for (const auto& e : events) bytes += line_of(e);
    auto path = ms ? services::rotated_file_path(dir, host, *ms) : services::current_file_path(dir, host);
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  }
  EventPage query(const LoadEventsOptions& o, const std::string& host = "LOCALHOST") {
    auto r = services::query_history(dir, host, o);
    // A failure is reported here without ending the test, which then goes on with an empty page.
    // Tests that expect an error call query_history themselves.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? r.value() : EventPage{};
  }
  static std::vector<std::int64_t> times(const EventPage& p) {
    std::vector<std::int64_t> out;
    for (const auto& e : p.events) out.push_back(services::event_time_secs(e));
    return out;
  }
  // Events at seconds first..last.
  static std::vector<EventMessage> run_of(std::int64_t first, std::int64_t last, const char* action = "start") {
    // Both ends are included: 1 to 100 gives 100 events, stored oldest first.
    std::vector<EventMessage> out;
    for (auto t = first; t <= last; ++t) out.push_back(container_event(action, t));
    return out;
  }
};

TEST_F(EventHistory, NoFilesGiveAnEmptyPageInBothForms) {
  // A since of 0 counts as a filter even though it would let ordinary events through, so the
  // second round takes the sorting path.
  for (const auto& o : {LoadEventsOptions{}, LoadEventsOptions{.since = 0}}) {
    auto p = query(o);
    EXPECT_TRUE(p.events.empty());
    EXPECT_EQ(p.totalCount, 0u);
    EXPECT_FALSE(p.hasMore);
  }
  EXPECT_EQ(json_codec::to_json(query({})).dump(), R"({"events":[],"totalCount":0,"hasMore":false})");
}

TEST_F(EventHistory, UnfilteredPagesGoNewestFirstAndStopAtAFullPage) {
  // The rotated file holds seconds 1 to 100 and the current one 101 to 250, so a page of 200 needs
  // 150 events from the current file and 50 from the rotated one.
  store(run_of(1, 100), 1600000000000);
  store(run_of(101, 250));
  struct Case {
    const char* name;
    LoadEventsOptions options;
    std::size_t size;
    std::int64_t first_time;
    // Without filters the total is exact only once the files have been read to the end. A full
    // page with more behind it reports offset + size + 1: 0 + 200 + 1 = 201, or 7 + 0 + 1 = 8 for
    // limit 0. An offset of 300 runs through the files and reports the true 250.
    std::uint64_t total;
    bool more;
  } cases[] = {
      {"first page", {.limit = 200}, 200, 250, 201, true},
      {"second page", {.limit = 200, .offset = 200}, 50, 50, 250, false},
      {"limit 0", {.limit = 0, .offset = 7}, 0, 0, 8, true},
      {"offset beyond the end", {.limit = 10, .offset = 300}, 0, 0, 250, false},
      {"no limit", {}, 250, 250, 250, false},
      // The page fills at the end of the current file; the rotated file is never opened.
      {"full at the end of a file", {.limit = 150}, 150, 250, 151, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = query(c.options);
    ASSERT_EQ(p.events.size(), c.size);
    if (c.size) {
      EXPECT_EQ(services::event_time_secs(p.events.front()), c.first_time);
    }
    EXPECT_EQ(p.totalCount, c.total);
    EXPECT_EQ(p.hasMore, c.more);
  }
  // Skipping 149 events passes over 250 down to 102. That leaves 101 as the last one of the
  // current file, and the page goes on with 100 and 99 from the rotated file.
  EXPECT_EQ(times(query({.limit = 3, .offset = 149})), (std::vector<std::int64_t>{101, 100, 99}))
      << "across files from the newest to the oldest";
}

TEST_F(EventHistory, AFullPageWithOnlyUnreadableOlderFilesStillSaysMore) {
  // The file has lines but no event in them.
  write_file(services::rotated_file_path(dir, "LOCALHOST", 1600000000000), "not json\n\n");
  store(run_of(1, 5));
  auto p = query({.limit = 5});
  EXPECT_EQ(p.events.size(), 5u);
  // The page is full before the older file is read, so that file's mere presence counts as more:
  // the total is 5 + 1 = 6, although no sixth event exists. The next page would be empty.
  EXPECT_TRUE(p.hasMore);
  EXPECT_EQ(p.totalCount, 6u);
}

TEST_F(EventHistory, FilteredPagesAreSortedByTimeAndCountEveryMatch) {
  // The events all match the action, so the filter changes nothing but the way of reading.
  store(run_of(1, 250, "die"));
  auto first = query({.limit = 200, .action = "die"});
  EXPECT_EQ(first.events.size(), 200u);
  // The total is the full 250 even on the first page, where the unfiltered form says 201, since
  // matches must be collected before they can be sorted.
  EXPECT_EQ(first.totalCount, 250u);
  EXPECT_TRUE(first.hasMore);
  auto second = query({.limit = 200, .offset = 200, .action = "die"});
  EXPECT_EQ(second.events.size(), 50u);
  EXPECT_EQ(second.totalCount, 250u);
  EXPECT_FALSE(second.hasMore);
  auto beyond = query({.limit = 200, .offset = 300, .action = "die"});
  EXPECT_TRUE(beyond.events.empty());
  EXPECT_EQ(beyond.totalCount, 250u);
  EXPECT_FALSE(beyond.hasMore);
}

TEST_F(EventHistory, OnlySinceSortsWhatNoFilterLeavesInStoredOrder) {
  store({container_event("a", 5), container_event("b", 3), container_event("c", 9), container_event("d", 3)});
  // This is the stored order 5, 3, 9, 3 read backwards, with no regard to the times.
  EXPECT_EQ(times(query({})), (std::vector<std::int64_t>{3, 9, 3, 5}));
  auto sorted = query({.since = 0});
  EXPECT_EQ(times(sorted), (std::vector<std::int64_t>{9, 5, 3, 3}));
  // Of the two events at second 3, "b" was stored before "d" and stays first. The unfiltered page
  // shows them the other way round, so the order of ties depends on whether a filter is set.
  EXPECT_EQ(*sorted.events[2].Action, "b") << "equal times keep their stored order";
}

TEST_F(EventHistory, MatchingRules) {
  EventMessage no_time = event(EventType::container, "die");
  // Has no seconds, so the time is taken from -1.5 seconds in nanoseconds. The key is -1; rounding
  // down would give -2 and miss the window of the case below.
  EventMessage nano_only = event(EventType::container, "die", std::nullopt, -1'500'000'000);
  EventMessage unhealthy = event(EventType::container, "health_status: unhealthy", 10);
  // A kind that is present but empty differs from an absent kind: the filter "" finds this event
  // and not the next one.
  EventMessage empty_kind = event(EventType::empty, "x", 10);
  EventMessage no_kind = event(std::nullopt, "x", 10);
  EventMessage die_space = event(EventType::container, "die ", 10);
  EventMessage upper_die = event(EventType::container, "DIE", 10);
  EventMessage umlaut = event(EventType::container, "Ärger", 1);
  struct Case {
    const char* name;
    // A reference to one of the events above, which must outlive the table.
    const EventMessage& e;
    LoadEventsOptions o;
    bool matches;
  } cases[] = {
      {"no time has key 0", no_time, {.since = 0, .until = 0}, true},
      {"nano truncates toward zero", nano_only, {.since = -1, .until = -1}, true},
      {"since is inclusive", unhealthy, {.since = 10}, true},
      {"until is inclusive", unhealthy, {.until = 10}, true},
      {"before since", unhealthy, {.since = 11}, false},
      {"after until", unhealthy, {.until = 9}, false},
      {"kind in any letter case", unhealthy, {.eventType = "Container"}, true},
      {"empty kind matches empty", empty_kind, {.eventType = ""}, true},
      {"empty kind is not container", empty_kind, {.eventType = "container"}, false},
      {"no kind never matches", no_kind, {.eventType = ""}, false},
      {"action in any letter case", upper_die, {.action = "die"}, true},
      {"whole action only", die_space, {.action = "die"}, false},
      {"not a prefix", unhealthy, {.action = "health_status"}, false},
      {"upper-case long action", unhealthy, {.action = "HEALTH_STATUS: UNHEALTHY"}, true},
      {"an empty action is a whole text too", no_kind, {.action = ""}, false},
      {"Unicode letters are lowered", umlaut, {.action = "äRGER"}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(services::event_matches(c.e, c.o), c.matches) << c.name;
  // An event without an action cannot satisfy an action filter.
  EXPECT_FALSE(services::event_matches(event(EventType::container, std::nullopt, 1), {.action = "die"}));
}

TEST_F(EventHistory, BadLinesAreSkippedSilently) {
  // This line and the one for second 2 further down are the two good ones; a bad line between them
  // must neither end the reading nor fail it.
  std::string bytes = line_of(container_event("start", 1));
  bytes += "\n";                                                   // blank
  bytes += "   \t \r\n";                                           // spaces
  bytes += "not json\n";
  bytes += R"({"Type":"wizard","Action":"x"})" "\n";               // a kind outside the list
  bytes += R"({"Type":"container","scope":"galaxy"})" "\n";        // a scope outside the list
  bytes += R"(["container","start"])" "\n";                        // not an object
  bytes += R"({"Action":"x"} trailing)" "\n";
  bytes += R"({"Action":"x","Action":"y"})" "\n";                  // a key twice
  bytes += "\xc2\xa0" + services::encode_event(container_event("start", 2)) + "\r\n";  // no-break space, CRLF
  // There is no line end either, as after a write that stopped halfway.
  bytes += R"({"Type":"container","Action":"st)";                  // truncated last line
  write_file(services::current_file_path(dir, "LOCALHOST"), bytes);
  EXPECT_EQ(times(query({})), (std::vector<std::int64_t>{2, 1}));
  // The filtered form parses lines on its own terms, so the same lines must be skipped there too.
  EXPECT_EQ(times(query({.since = 0})), (std::vector<std::int64_t>{2, 1}));
}

TEST_F(EventHistory, LinesThatSpellTheirTextOtherwiseAreStillMatched) {
  write_file(services::current_file_path(dir, "LOCALHOST"),
             R"({"Type":"\u0063ontainer","Action":"die","time":1})" "\n"
             R"({"Type":"container","Action":"D\u0049E","time":2})" "\n"
             "{\"Type\":\"container\",\"Action\":\"DIE\",\"Actor\":{\"ID\":\"\xc3\xa9\"},\"time\":3}\n"
             R"({"Type":"container","Action":"start","time":4})" "\n"
             R"({"Type":"image","Action":"die","time":5})" "\n");
  EXPECT_EQ(times(query({.eventType = "container", .action = "die"})), (std::vector<std::int64_t>{3, 2, 1}));
  EXPECT_EQ(times(query({.eventType = "CONTAINER"})), (std::vector<std::int64_t>{4, 3, 2, 1}));
  // A kind that no event can have gives an empty page, not an error.
  EXPECT_TRUE(query({.eventType = "wizard"}).events.empty());
}

TEST_F(EventHistory, AFileThatIsNotUtf8FailsTheWholeQuery) {
  store(run_of(1, 3), 1600000000000);
  // The byte 0xFF cannot occur in UTF-8. Unlike a line of bad JSON it is not skipped: the good
  // line before it and the valid rotated file are lost to the query as well.
  write_file(services::current_file_path(dir, "LOCALHOST"), line_of(container_event("start", 9)) + "{\"Action\":\"\xff\"}\n");
  for (const auto& o : {LoadEventsOptions{}, LoadEventsOptions{.since = 0}}) {
    auto r = services::query_history(dir, "LOCALHOST", o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(dispatch::serialize_app_error(r.error()).dump(),
              R"({"type":"IoError","message":"stream did not contain valid UTF-8"})");
  }
}

TEST_F(EventHistory, OnlyTheConnectionsOwnFilesAreRead) {
  store(run_of(1, 2));
  // This host name begins with the other one and contains a colon and slashes, so the file names
  // must keep the two connections apart.
  store(run_of(10, 12), {}, "LOCALHOST:/run/x.sock");
  store(run_of(20, 21), 1600000000000, "LOCALHOST:/run/x.sock");
  // A folder named like a rotated file must be passed over and not opened.
  fs::create_directories(dir / "events_LOCALHOST_1600000000001.jsonl");
  EXPECT_EQ(times(query({})), (std::vector<std::int64_t>{2, 1}));
  // Files are ordered as current before rotated, not by the events in them: 12 to 10 come before
  // the later seconds 21 and 20 of the rotated file.
  EXPECT_EQ(times(query({}, "LOCALHOST:/run/x.sock")), (std::vector<std::int64_t>{12, 11, 10, 21, 20}));
}

TEST_F(EventHistory, TheLatestStoredEventsAreThoseWithinTheWindowOfTheNewest) {
  // The window is in nanoseconds, 5 seconds here. With nothing stored there is no newest time, and
  // the call still succeeds.
  auto none = services::recent_stored_events(dir, "LOCALHOST", 5'000'000'000);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().newest_nano);
  EXPECT_TRUE(none.value().events.empty());

  store(run_of(1, 20), 1600000000000);
  // The third argument of "die" adds 5 nanoseconds, which makes it the newest event although
  // "kill" is stored after it. The window then starts at 21.000000005 s, so "start" at 22 is
  // inside and "stop" at 20 is outside.
  store({container_event("stop", 20), container_event("start", 22), container_event("die", 26, 5), container_event("kill", 26)});
  // The image event has second 99 but no timeNano. If it counted, the window would move up to it
  // and leave the container events out.
  std::ofstream(services::current_file_path(dir, "LOCALHOST"), std::ios::app)
      << line_of(event(EventType::image, "pull", 99)) << "junk\n";
  auto recent = services::recent_stored_events(dir, "LOCALHOST", 5'000'000'000);
  ASSERT_TRUE(recent.ok());
  EXPECT_EQ(recent.value().newest_nano, 26'000'000'005);
  std::vector<std::string> actions;
  for (const auto& e : recent.value().events) actions.push_back(*e.Action);
  // The order is the reverse of the stored one, so "kill" comes first even though "die" is 5
  // nanoseconds later.
  EXPECT_EQ(actions, (std::vector<std::string>{"kill", "die", "start"})) << "newest first; 20 s is outside, a line without timeNano is left out";
}

TEST_F(EventHistory, StoredTimesAtTheEndsOfTheRangeKeepTheWindow) {
  // The window reaches below the smallest time: it ends there instead of wrapping round.
  const std::int64_t low = std::numeric_limits<std::int64_t>::min();
  // The newest time minus 5 seconds lies below the smallest 64-bit value. A start that wrapped
  // round would be a large positive time, and both events would fall outside the window.
  store({event(EventType::container, "older", 0, low), event(EventType::container, "newest", 0, low + 5)});
  auto recent = services::recent_stored_events(dir, "LOCALHOST", 5'000'000'000);
  ASSERT_TRUE(recent.ok());
  EXPECT_EQ(recent.value().newest_nano, low + 5);
  std::vector<std::string> actions;
  for (const auto& e : recent.value().events) actions.push_back(*e.Action);
  EXPECT_EQ(actions, (std::vector<std::string>{"newest", "older"}));
}

TEST(EventExport, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  // A comma, a quote, a line feed or a carriage return makes a field quoted, and quotes inside it
  // are doubled. Other text, the empty one included, stays bare.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"die", "die"},           {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"a\nb", "\"a\nb\""}, {"a\rb", "\"a\rb\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(services::csv_escape(in), out) << in;

  // The attributes are one field of JSON text, so its own quotes are doubled by the same rule.
  EXPECT_EQ(services::csv_row(container_event("die", 7)), R"(7,container,die,c7,"{""name"":""web""}")");
  // Without seconds the time comes from the nanoseconds and is cut, not rounded: 2.999999999 s
  // gives 2.
  EventMessage bare = event(std::nullopt, "a,b", std::nullopt, 2'999'999'999);
  EXPECT_EQ(services::csv_row(bare), R"(2,,"a,b",,)");
  bare.Actor = services::EventActor{std::nullopt, std::map<std::string, std::string>{}};
  // An empty attribute map is written as {}, while a missing actor leaves the field empty, so a
  // reader of the file can tell the two apart.
  EXPECT_EQ(services::csv_row(bare), R"(2,,"a,b",,{})");
  // An event with nothing set still gives five columns, with 0 as its time.
  EXPECT_EQ(services::csv_row(EventMessage{}), "0,,,,");
}

// Holds two events, one with an actor and one without, in the order in which the files must list
// them; target is built from tmp and so follows it.
class EventExportFile : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path target = tmp.path() / "out.csv";
  std::vector<EventMessage> events = {container_event("die", 2), event(EventType::image, "pull", 1)};
};

TEST_F(EventExportFile, WritesCsvAndJson) {
  ASSERT_TRUE(services::write_export(target, services::ExportFormat::csv, events).ok());
  EXPECT_EQ(read_file(target),
            "time,type,action,actorId,attributes\n"
            R"(2,container,die,c2,"{""name"":""web""}")" "\n"
            "1,image,pull,,\n");
  // The same target is written four times in this test, so a writer that appended, or left the
  // tail of a longer file, would fail the comparison with "[]" below.
  ASSERT_TRUE(services::write_export(target, services::ExportFormat::json, events).ok());
  EXPECT_EQ(read_file(target),
            R"([{"Type":"container","Action":"die","Actor":{"ID":"c2","Attributes":{"name":"web"}},"time":2,"timeNano":2000000000},{"Type":"image","Action":"pull","time":1}])");
  ASSERT_TRUE(services::write_export(target, services::ExportFormat::json, {}).ok());
  EXPECT_EQ(read_file(target), "[]");
  ASSERT_TRUE(services::write_export(target, services::ExportFormat::csv, {}).ok());
  // With no events the CSV file still has its header line.
  EXPECT_EQ(read_file(target), "time,type,action,actorId,attributes\n");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"out.csv"}) << "no temporary file is left";
}

TEST_F(EventExportFile, AnUnknownFormatIsRefusedAndAFailedExportLeavesTheTargetAlone) {
  // The names are compared exactly, so capitals are refused and empty text does not select a
  // default.
  for (const char* format : {"CSV", "xml", ""}) {
    auto r = services::parse_export_format(format);
    ASSERT_FALSE(r.ok()) << format;
    EXPECT_EQ(dispatch::serialize_app_error(r.error()).dump(),
              R"({"type":"Other","message":"Unsupported export format"})");
  }
  write_file(target, "precious");
  ::chmod(target.c_str(), 0640);
  // A target that cannot be replaced: a folder of that name.
  fs::path folder_target = tmp.path() / "taken";
  // The folder has something in it, so the test can tell that a failed export removed nothing.
  fs::create_directories(folder_target / "inside");
  auto r = services::write_export(folder_target, services::ExportFormat::csv, events);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), dispatch::ErrorKind::IoError);
  EXPECT_TRUE(fs::is_directory(folder_target / "inside"));
  // The parent folders do not exist, and the listing below shows that they are not created for the
  // export.
  auto missing = services::write_export(tmp.path() / "no" / "such" / "out.csv", services::ExportFormat::csv, events);
  ASSERT_FALSE(missing.ok());
  // One listing covers both failures above: a leftover temporary file of either would appear
  // beside the target or the folder.
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"out.csv", "taken"})) << "no temporary file is left";
  EXPECT_EQ(read_file(target), "precious");

  ASSERT_TRUE(services::write_export(target, services::ExportFormat::csv, events).ok());
  // The target got mode 0640 before the export. A new file put in its place would have its own
  // mode, so the old one must be carried over.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640)) << "the replaced file keeps its mode";
}

// The export command as the page calls it: the same events as the history page
// for the same options, and a target that only a complete export replaces.
class EventExportCommand : public EventCommands {
 protected:
  void SetUp() override {
    // The base class has to be set up before its events folder is used.
    EventCommands::SetUp();
    // The tests write the history file directly, which needs the folder to exist already.
    fs::create_directories(events_folder());
    fs::create_directories(out);
  }
  // The first value tells whether the command succeeded; the second is its result or its error as
  // JSON.
  std::pair<bool, dispatch::Json> export_to(const fs::path& target, const char* format, dispatch::Json options) {
    return call("export_events", {{"path", target.string()}, {"format", format}, {"options", std::move(options)}});
  }
  fs::path current() const { return services::current_file_path(events_folder(), "LOCALHOST"); }
  // Built from the base class's data, which exists before this member, and target in turn needs
  // out.
  fs::path out = data.path() / "out";
  fs::path target = out / "events.json";
};

TEST_F(EventExportCommand, ExportsWhatTheHistoryPageHoldsAndLeavesTheTargetAloneOnFailure) {
  std::string lines;
  // Odd seconds are "start" and even ones "die", so the action filter below finds 4 and 2.
  for (int t = 1; t <= 5; ++t) lines += line_of(container_event(t % 2 ? "start" : "die", t));
  write_file(current(), lines);
  write_file(target, "precious");

  struct Refused {
    const char* name;
    const char* format;
    std::optional<std::string> history;  // replaces the current file first
    const char* error;
  } refused[] = {
      {"a format in capitals", "JSON", std::nullopt, R"({"type":"Other","message":"Unsupported export format"})"},
      {"an unknown format", "xml", std::nullopt, R"({"type":"Other","message":"Unsupported export format"})"},
      {"a history that is not UTF-8", "json", lines + "{\"Action\":\"\xff\"}\n",
       R"({"type":"IoError","message":"stream did not contain valid UTF-8"})"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    // The spoiled history stays in place after this case, so it has to be the last one, and the
    // good lines are written back after the loop.
    if (r.history) write_file(current(), *r.history);
    auto [ok, value] = export_to(target, r.format, dispatch::Json::object());
    EXPECT_FALSE(ok);
    EXPECT_EQ(value.dump(), r.error);
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_EQ(names_in(out), std::vector<std::string>{"events.json"}) << "no temporary file is left";
  }
  write_file(current(), lines);

  // The matches, newest first, are 4 and 2; the offset skips 4, which leaves a single event
  // although the limit allows two. An export that ignored any of these options would differ from
  // the page.
  const dispatch::Json options = {{"limit", 2}, {"offset", 1}, {"action", "die"}};
  auto [ok, value] = export_to(target, "json", options);
  ASSERT_TRUE(ok) << value.dump();
  EXPECT_EQ(value, nullptr);
  auto [paged, page] = call("load_historical_events", {{"options", options}});
  ASSERT_TRUE(paged);
  EXPECT_EQ(read_file(target), page["events"].dump()) << "the same events in the same order";
  // Without this check two empty lists would also count as equal.
  EXPECT_EQ(page["events"].size(), 1u);

  const fs::path csv = out / "events.csv";
  std::tie(ok, value) = export_to(csv, "csv", dispatch::Json::object());
  ASSERT_TRUE(ok) << value.dump();
  auto rows = lines_of(csv);
  // One header and five events: without options the export holds the whole history.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "time,type,action,actorId,attributes");
  EXPECT_EQ(rows[1], R"(5,container,start,c5,"{""name"":""web""}")") << "newest first";

  std::tie(ok, value) = export_to(out / "missing" / "events.csv", "csv", dispatch::Json::object());
  EXPECT_FALSE(ok);
  EXPECT_EQ(value["type"], "IoError");
  // The failed export must not create the missing folder.
  EXPECT_FALSE(fs::exists(out / "missing"));
}

}  // namespace event_history_cases
