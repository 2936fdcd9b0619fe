/*
 * Checks how a table of named commands reads JSON arguments, runs handlers and answers calls. The
 * fixture registers small commands that return, fail or throw in different ways. A test sends a
 * call through invoke_handler and then looks up the answer on a recording page by call id. Task
 * commands answer from another thread, so tests wait for those answers, while synchronous commands
 * can be checked at once. A shared counter shows whether a body ran, which separates calls refused
 * while reading arguments from calls that failed inside the body.
 */
#include "dispatch/command_table.hpp"
#include "../recording_page.hpp"
#include "util/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace command_table_cases {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::ChannelPtr;
using dispatch::Json;
using dispatch::params;
using dispatch::Result;
using dispatch::TextError;
using testing_support::RecordingPage;

// Written by command bodies on other threads and read by the test thread, so both members are
// atomic.
struct FakeState {
  std::atomic<int> body_runs{0};
  std::atomic<std::thread::id> last_thread;
};

// Has a single named value, so any other number cast to it has no JSON name; the "unwritable"
// command depends on this.
enum class Mode { fast };
TW_JSON_ENUM(Mode, (fast))

struct Options {
  // The default does not make the key optional in JSON: {"limit": 1} is refused with "missing
  // field `all`". A missing or null limit is accepted and stays empty.
  bool all = false;
  std::optional<std::uint32_t> limit;
};
// The order here matters as well as the names, because a record can also be given as an array:
// [true, 5] reads as all = true and limit = 5.
TW_JSON_RECORD(Options, (all), (limit))

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    table.set_state(state);

    // Names in params pair by position with the lambda's parameters after the state reference.
    // They are the JSON keys and also appear in the error texts the tests compare.
    table.add_task("cancel_pull_image", params<std::string>("taskId"),
                   [](FakeState& s, std::string task_id) -> awaitable<Result<Json>> {
                     // Counted before anything else, so a count of zero proves that the arguments
                     // were refused before the body started.
                     ++s.body_runs;
                     s.last_thread = std::this_thread::get_id();
                     co_return Json{{"cancelled", task_id}};
                   });
    table.add_task("list_container", params<Options, std::optional<std::string>>("options", "filter"),
                   [](FakeState& s, Options o, std::optional<std::string> filter) -> awaitable<Result<Json>> {
                     ++s.body_runs;
                     // Writes the arguments back as they were read, with null for an empty
                     // optional, so a test can see what the body received.
                     co_return Json{{"all", o.all}, {"limit", json_codec::to_json(o.limit)},
                                    {"filter", json_codec::to_json(filter)}};
                   });
    // The body owns its channel pointer. When the coroutine finishes and the pointer goes, the
    // channel ends, and ChannelValues expects that end message after the one sent here.
    table.add_task("stats", params<std::string, ChannelPtr>("containerId", "channel"),
                   [](FakeState& s, std::string id, ChannelPtr channel) -> awaitable<Result<void>> {
                     ++s.body_runs;
                     channel->send(Json{{"id", id}});
                     co_return Result<void>{};
                   });
    table.add_task("container_top", params<std::string>("containerId"),
                   [](FakeState& s, std::string) -> awaitable<Result<Json>> {
                     ++s.body_runs;
                     co_return AppError::container_not_running();
                   });
    // The unreachable co_return makes this lambda a coroutine, so the exception leaves the awaited
    // body. Without it the lambda would be a plain function that throws while being called.
    table.add_task("throws_app_error", params<>(), []() -> awaitable<Result<void>> {
      throw AppError::no_client_found();
      co_return Result<void>{};
    });
    // Throws a standard exception rather than an AppError, to reach the path for unexpected
    // failures. It needs a non-empty id to do so.
    table.add_task("explodes", params<std::string>("id"), [](std::string id) -> awaitable<Result<Json>> {
      if (!id.empty()) throw std::runtime_error("index out of range");
      co_return Json();
    });
    table.add_task("text_failure", params<>(), []() -> awaitable<Result<Json, TextError>> {
      co_return TextError{"plain failure"};
    });
    // The cast is well defined because a scoped enum has int as its underlying type. The body
    // succeeds, and the failure comes later, when the value is written as JSON.
    table.add_task("unwritable", params<>(), []() -> awaitable<Result<Mode>> { co_return static_cast<Mode>(5); });
    table.add_task("detect_wsl", params<>(), [](FakeState& s) -> awaitable<Result<Json>> {
      ++s.body_runs;
      co_return Json{{"available", false}};
    });
    // A long answer as list commands write it: pieces cut anywhere, the last one apart.
    table.add_task("written_rows", params<>(), []() -> awaitable<Result<json_codec::Written<std::vector<std::string>>>> {
      // Joined in order, the pieces ["a then ","b", then "c and the final "] give ["a","b","c"].
      // The cuts fall inside strings, so no piece is valid JSON by itself and they must be joined
      // before parsing.
      json_codec::Written<std::vector<std::string>> rows;
      rows.earlier = {"[\"a", "\",\"b\",", "\"c"};
      rows.text = "\"]";
      co_return rows;
    });
    // Records its thread like cancel_pull_image does, so the two tests can show that one runs on
    // the caller's thread and the other does not.
    table.add_sync("sync_echo", params<std::string>("text"), [](FakeState& s, std::string text) {
      s.last_thread = std::this_thread::get_id();
      return Result<std::string, TextError>(text + "!");
    });
  }

  // Sends a call as the shell would and returns whether the name was known.
  bool call(std::string name, Json args, std::uint64_t id = 1) {
    dispatch::CommandCall c;
    c.name = std::move(name);
    c.args = std::move(args);
    c.call_id = id;
    c.page = page;
    return dispatch::invoke_handler(table, std::move(c));
  }
  RecordingPage::Answer answer_of(std::uint64_t id = 1) {
    // The failure is recorded without stopping, because a fatal assertion cannot be used in a
    // function that returns a value. The caller gets a failed answer reading "no answer", so its
    // own comparisons fail too instead of reading an empty optional.
    auto a = page->wait_answer(id);
    if (!a) ADD_FAILURE() << "call " << id << " was not answered";
    return a.value_or(RecordingPage::Answer{id, false, "no answer"});
  }

  // googletest builds a new fixture for each test, so counters, recorded answers and the table
  // start afresh.
  std::shared_ptr<FakeState> state = std::make_shared<FakeState>();
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  dispatch::CommandTable table;
};

// Tries a changed capital, a space at either end, an empty name and a name one letter short. None
// of them may match a registered command.
TEST_F(Dispatcher, NamesMatchExactly) {
  for (const char* name : {"List_container", "list_container ", "", "cancel_pull_imag", " cancel_pull_image"}) {
    EXPECT_FALSE(call(name, Json::object())) << '"' << name << '"';
  }
  EXPECT_TRUE(page->answers().empty());  // an unknown call is left to the shell
  // A name can be registered once. SetUp already added "stats", so a second handler is refused
  // with an exception instead of replacing the first.
  EXPECT_THROW(table.add("stats", [](dispatch::CommandCall, dispatch::CallReply) {}), std::logic_error);
}

TEST_F(Dispatcher, TaskRunsOnTheRuntimeAndResolvesWithItsValue) {
  // The "extra" key matches no parameter and must not make the call fail.
  ASSERT_TRUE(call("cancel_pull_image", {{"taskId", "t1"}, {"extra", [] { return Json::array(); }()}}));
  auto a = answer_of();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, (Json{{"cancelled", "t1"}}));
  // Read after the answer has arrived, because the body stores its thread id before it returns the
  // value.
  EXPECT_NE(state->last_thread, std::this_thread::get_id());
}

TEST_F(Dispatcher, AnAnswerWrittenInPiecesArrivesAsOneValue) {
  ASSERT_TRUE(call("written_rows", Json::object()));
  auto a = answer_of();
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, Json::array({"a", "b", "c"}));
}

TEST_F(Dispatcher, MalformedArgumentsRejectWithTheirMessageAndNeverReachTheBody) {
  // Arguments that are not an object, such as an array or a bare string, give the same message as
  // an object without the key. A key that is present but null or of the wrong type gets a type
  // message instead. The array form of Options needs both elements: [true] is refused for its
  // length, although the object form may leave limit out.
  struct Case {
    const char* name;
    Json args;
    std::string message;
  } cases[] = {
      {"cancel_pull_image", Json::object(),
       "invalid args `taskId` for command `cancel_pull_image`: command cancel_pull_image missing required key taskId"},
      {"cancel_pull_image", Json::array({"t1"}),
       "invalid args `taskId` for command `cancel_pull_image`: command cancel_pull_image missing required key taskId"},
      {"cancel_pull_image", "t1",
       "invalid args `taskId` for command `cancel_pull_image`: command cancel_pull_image missing required key taskId"},
      {"cancel_pull_image", {{"taskId", nullptr}},
       "invalid args `taskId` for command `cancel_pull_image`: invalid type: null, expected a string"},
      {"cancel_pull_image", {{"taskId", 7}},
       "invalid args `taskId` for command `cancel_pull_image`: invalid type: integer `7`, expected a string"},
      {"list_container", {{"options", "all"}},
       "invalid args `options` for command `list_container`: invalid type: string \"all\", expected struct Options"},
      {"list_container", {{"options", {{"limit", 1}}}},
       "invalid args `options` for command `list_container`: missing field `all`"},
      {"list_container", {{"options", {{"all", true}, {"limit", -1}}}},
       "invalid args `options` for command `list_container`: invalid value: integer `-1`, expected u32"},
      {"list_container", {{"options", {{"all", true}, {"limit", 2.5}}}},
       "invalid args `options` for command `list_container`: invalid type: floating point `2.5`, expected u32"},
      {"list_container", {{"options", {true}}},
       "invalid args `options` for command `list_container`: invalid length 1, expected struct Options with 2 "
       "elements"},
      {"list_container", {{"options", {{"all", true}}}, {"filter", 3}},
       "invalid args `filter` for command `list_container`: invalid type: integer `3`, expected a string"},
      // The first parameter that fails is the one reported.
      {"stats", {{"channel", "bad"}},
       "invalid args `containerId` for command `stats`: command stats missing required key containerId"},
  };
  // Each case gets its own id, so the answer found cannot belong to an earlier case.
  std::uint64_t id = 10;
  for (const auto& c : cases) {
    ASSERT_TRUE(call(c.name, c.args, id));
    auto a = answer_of(id);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, Json(c.message)) << c.args.dump();
    ++id;
  }
  // Checked once after the loop, so it covers every case: each was refused while its arguments
  // were being read.
  EXPECT_EQ(state->body_runs, 0);
}

TEST_F(Dispatcher, BytesPayloadAndUnreadableArgumentsRejectAtTheFirstParameter) {
  dispatch::CommandCall c;
  c.name = "cancel_pull_image";
  // The length is given explicitly because the data begins with a NUL byte; built from the literal
  // alone, the string would be empty.
  c.bytes = std::string("\x00\x01", 2);
  c.call_id = 2;
  c.page = page;
  ASSERT_TRUE(dispatch::invoke_handler(table, std::move(c)));
  EXPECT_EQ(answer_of(2).value,
            "invalid args `taskId` for command `cancel_pull_image`: command cancel_pull_image expected a value for "
            "key taskId but the IPC call used a bytes payload");

  // What the shell hands over when the argument text repeats a key.
  dispatch::CommandCall d;
  d.name = "list_container";
  try {
    d.args = util::parse_json(R"({"options": {"all": true, "all": false}})");
  } catch (const util::JsonError& e) {
    // The parser throws on the repeated key, so there is no value to pass on. An empty object goes
    // in its place and the reason travels in args_error.
    d.args = Json::object();
    d.args_error = e.what();
  }
  d.call_id = 3;
  d.page = page;
  ASSERT_TRUE(dispatch::invoke_handler(table, std::move(d)));
  // With empty arguments alone this would be a missing key error for `options`. The text from
  // args_error takes its place, still reported against the first parameter.
  EXPECT_EQ(answer_of(3).value, "invalid args `options` for command `list_container`: duplicate field `all`");
  EXPECT_EQ(state->body_runs, 0);
}

TEST_F(Dispatcher, OptionalParameterMissingOrNullIsAbsent) {
  ASSERT_TRUE(call("list_container", {{"options", {{"all", true}}}}, 1));
  // Null counts as absent both inside the record, for limit, and at the top level, for filter.
  ASSERT_TRUE(call("list_container", {{"options", {{"all", true}, {"limit", nullptr}}}, {"filter", nullptr}}, 2));
  // Uses the array form of Options, filled by position.
  ASSERT_TRUE(call("list_container", {{"options", {true, 5}}, {"filter", "web"}}, 3));
  const Json absent{{"all", true}, {"limit", nullptr}, {"filter", nullptr}};
  EXPECT_EQ(answer_of(1).value, absent);
  EXPECT_EQ(answer_of(2).value, absent);
  EXPECT_EQ(answer_of(3).value, (Json{{"all", true}, {"limit", 5}, {"filter", "web"}}));
}

TEST_F(Dispatcher, ChannelValues) {
  // An id must fit 32 unsigned bits: 4294967295 is accepted and 4294967296 is refused. A leading
  // plus is allowed, while a minus, a space or missing digits are not. A string in the wrong form
  // rejects with the bare channel message, but a number or null gets the usual "invalid args"
  // prefix.
  struct Case {
    Json value;
    std::optional<std::uint32_t> id;  // nullopt: refused
    std::string message;
  } cases[] = {
      {"__CHANNEL__:7", 7, ""},
      {"__CHANNEL__:+7", 7, ""},
      {"__CHANNEL__:4294967295", 4294967295u, ""},
      {"__CHANNEL__:", {}, "invalid channel value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` format"},
      {"__CHANNEL__:-1", {}, "invalid channel value `__CHANNEL__:-1`, expected a string in the `__CHANNEL__:ID` format"},
      {"__CHANNEL__:4294967296", {},
       "invalid channel value `__CHANNEL__:4294967296`, expected a string in the `__CHANNEL__:ID` format"},
      {"__CHANNEL__:+", {}, "invalid channel value `__CHANNEL__:+`, expected a string in the `__CHANNEL__:ID` format"},
      {"__CHANNEL__: 7", {}, "invalid channel value `__CHANNEL__: 7`, expected a string in the `__CHANNEL__:ID` format"},
      {"7", {}, "invalid channel value `7`, expected a string in the `__CHANNEL__:ID` format"},
      {"x__CHANNEL__:7", {}, "invalid channel value `x__CHANNEL__:7`, expected a string in the `__CHANNEL__:ID` format"},
      {7, {},
       "invalid args `channel` for command `stats`: invalid type: integer `7`, expected a string in the "
       "`__CHANNEL__:ID` format"},
      {nullptr, {},
       "invalid args `channel` for command `stats`: invalid type: null, expected a string in the `__CHANNEL__:ID` "
       "format"},
  };
  std::uint64_t id = 100;
  for (const auto& c : cases) {
    // Deliveries from earlier cases stay recorded, so this case's messages are found relative to
    // the count taken here.
    auto before = page->deliveries().size();
    ASSERT_TRUE(call("stats", {{"containerId", "c1"}, {"channel", c.value}}, id));
    auto a = answer_of(id);
    if (c.id) {
      EXPECT_TRUE(a.ok) << c.value.dump();
      EXPECT_EQ(a.value, nullptr);
      // The body sent one message, then letting go of the channel ended it.
      for (int i = 0; i < 500 && page->deliveries().size() < before + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // The end message may arrive after the call's answer, so the loop above polls up to 500
      // times with 2 ms pauses, about a second, before this copy is taken.
      auto d = page->deliveries();
      ASSERT_EQ(d.size(), before + 2) << c.value.dump();
      EXPECT_EQ(d[before].callback_id, *c.id);
      // Messages on a channel are numbered from 0, and the end marker takes the next number, here
      // 1.
      EXPECT_EQ(d[before].payload, (Json{{"index", 0}, {"message", {{"id", "c1"}}}}));
      EXPECT_EQ(d[before + 1].payload, (Json{{"end", true}, {"index", 1}}));
    } else {
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.value, Json(c.message));
      EXPECT_EQ(page->deliveries().size(), before);
    }
    ++id;
  }
  ASSERT_TRUE(call("stats", {{"containerId", "c1"}}, id));
  EXPECT_EQ(answer_of(id).value, "invalid args `channel` for command `stats`: command stats missing required key channel");
  // Three values in the table are accepted, so three bodies ran. The refused values and the call
  // without a channel added nothing.
  EXPECT_EQ(state->body_runs, 3);
}

TEST_F(Dispatcher, FailuresAnswerInTheirOwnForm) {
  // One AppError is returned and the next is thrown, yet both must answer with the same type and
  // message object. A TextError answers as a plain string.
  ASSERT_TRUE(call("container_top", {{"containerId", "c"}}, 1));
  ASSERT_TRUE(call("throws_app_error", Json::object(), 2));
  ASSERT_TRUE(call("text_failure", Json::object(), 3));
  ASSERT_TRUE(call("unwritable", Json::object(), 4));
  auto app = answer_of(1);
  EXPECT_FALSE(app.ok);
  EXPECT_EQ(app.value, (Json{{"type", "ContainerNotRunning"}, {"message", "Container not running"}}));
  EXPECT_EQ(answer_of(2).value, (Json{{"type", "NoClientFound"}, {"message", "No client found"}}));
  auto text = answer_of(3);
  EXPECT_FALSE(text.ok);
  EXPECT_EQ(text.value, "plain failure");
  // A value without a JSON form rejects with the writer's message.
  auto unwritable = answer_of(4);
  EXPECT_FALSE(unwritable.ok);
  EXPECT_EQ(unwritable.value, "value 5 of enum Mode has no name");
}

TEST_F(Dispatcher, UnexpectedExceptionRejectsWithAnAppErrorAndIsLogged) {
  std::mutex m;
  std::vector<std::string> lines;
  // The feed can be called from the thread that runs the command, so the vector is guarded by the
  // mutex. It captures both locals by reference and must be removed before they go out of scope.
  logging::set_feed([&](logging::Level level, const std::string& line) {
    std::lock_guard lock(m);
    if (level == logging::Level::error) lines.push_back(line);
  });
  ASSERT_TRUE(call("explodes", {{"id", "x"}}, 1));
  auto a = answer_of(1);
  // Removed only after the answer has arrived, so the check below relies on the error being logged
  // before the call is answered.
  logging::set_feed({});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.value, (Json{{"type", "InternalServerError"}, {"message", "index out of range"}}));
  std::lock_guard lock(m);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[tarnowick_lib::dispatch] command explodes failed unexpectedly: index out of range"),
            std::string::npos)
      << lines[0];
}

TEST_F(Dispatcher, CommandWithoutParametersIgnoresItsArguments) {
  // With no parameters declared nothing is looked up, so unknown keys and even an array in place
  // of an object are accepted.
  ASSERT_TRUE(call("detect_wsl", {{"anything", {1, 2}}, {"x", nullptr}}, 1));
  ASSERT_TRUE(call("detect_wsl", Json::array({1}), 2));
  EXPECT_EQ(answer_of(1).value, (Json{{"available", false}}));
  EXPECT_EQ(answer_of(2).value, (Json{{"available", false}}));
}

TEST_F(Dispatcher, SynchronousCommandAnswersBeforeInvokeReturns) {
  ASSERT_TRUE(call("sync_echo", {{"text", "hi"}}, 1));
  // A plain read without waiting is the point here: the answer must already be recorded when
  // invoke_handler returns.
  auto answers = page->answers();  // no waiting
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].ok);
  EXPECT_EQ(answers[0].value, "hi!");
  EXPECT_EQ(state->last_thread, std::this_thread::get_id());
  // A refusal by a synchronous command is just as immediate, so the second answer can be read at
  // index 1 straight away.
  ASSERT_TRUE(call("sync_echo", Json::object(), 2));
  ASSERT_EQ(page->answers().size(), 2u);
  EXPECT_EQ(page->answers()[1].value,
            "invalid args `text` for command `sync_echo`: command sync_echo missing required key text");
}

TEST_F(Dispatcher, ManyCallsRunConcurrentlyAndEachIsAnsweredOnce) {
  constexpr int n = 200;
  // All 200 calls are sent before any answer is awaited, so they can overlap. Ids 1000 to 1199 tie
  // each answer to its own task id, which would expose arguments mixed up between calls.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(call("cancel_pull_image", {{"taskId", std::to_string(i)}}, 1000 + i));
  for (int i = 0; i < n; ++i) EXPECT_EQ(answer_of(1000 + i).value, (Json{{"cancelled", std::to_string(i)}}));
  // Waiting by id would not notice a second answer to the same call, but the total would exceed
  // 200.
  EXPECT_EQ(page->answers().size(), static_cast<std::size_t>(n));
}

// Does without the fixture because its SetUp sets a state, and this test needs a table that has
// none at first.
TEST(DispatcherState, BodiesWorkOnTheRegisteredInstance) {
  auto page = std::make_shared<RecordingPage>();
  dispatch::CommandTable table;
  table.add_task("bump", params<>(), [](FakeState& s) -> awaitable<Result<int>> { co_return ++s.body_runs; });
  dispatch::CommandCall c;
  c.name = "bump";
  c.page = page;
  // Without a state the call still answers, as an internal error.
  ASSERT_TRUE(dispatch::invoke_handler(table, c));
  auto missing = page->wait_answer(0);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->value["type"], "InternalServerError");

  auto state = std::make_shared<FakeState>();
  // Set after the command was registered and already called once, so the handler must look the
  // state up for each call rather than keep what it found at registration.
  table.set_state(state);
  c.call_id = 1;
  ASSERT_TRUE(dispatch::invoke_handler(table, c));
  c.call_id = 2;
  ASSERT_TRUE(dispatch::invoke_handler(table, c));
  ASSERT_TRUE(page->wait_answer(1));
  ASSERT_TRUE(page->wait_answer(2));
  // Counted on the test's own object, which shows that the bodies work on the registered instance
  // and not on a copy.
  EXPECT_EQ(state->body_runs, 2);
}

}  // namespace command_table_cases
