// The command table's signatures and the TypeScript written from them: what
// the front end may send and what it gets back must be what the codec reads
// and writes, or the typed wrappers lie.
#include "dispatch/command_table.hpp"
#include "typescript.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace contract_sample {

using boost::asio::awaitable;
using dispatch::ChannelPtr;
using dispatch::params;
using dispatch::Result;
using dispatch::TextError;

enum class Preference { automatic, docker };
// The enumerator cannot be called "auto", a C++ keyword, so its JSON name is given separately. The
// other one uses its own name.
TW_JSON_ENUM(Preference, (automatic, "auto"), (docker))

struct Options {
  bool all = false;
  std::optional<std::uint32_t> limit;
  // May be left out when read, but is present when written. Together with the optional limit, this
  // makes the read and written forms of Options differ.
  json_codec::Defaulted<Preference> preference;
};
// The second name is the JSON key, used in place of the member's name.
TW_JSON_RECORD(Options, (all), (limit), (preference, "runtimePreference"))

// Engine-style: absent members are left out when written.
struct Summary {
  std::string Id;
  std::optional<std::string> Status;
  std::map<std::string, std::string> Labels;
  std::tuple<std::string, std::uint16_t> Port;
};
// Unlike TW_JSON_RECORD, this leaves an empty optional out when writing, so Status becomes
// "Status?: string" and not "string | null".
TW_JSON_RECORD_SKIP_ABSENT(Summary, (Id), (Status), (Labels), (Port))

struct Folder {
  std::string name;
  std::vector<Folder> children;
};
// Folder contains itself, so its description has to refer to the type by name; expanding it in
// place would never end.
TW_JSON_RECORD(Folder, (name), (children))

struct Stop {
  using json_unit = void;
};
// Deriving from std::variant gives the union a name of its own, and the inherited constructors let
// an alternative convert to it.
struct Target : std::variant<Options, Stop> {
  using variant::variant;
};
// The names match the alternatives in order. An Options value travels as
// {"type":"options","data":{...}}; Stop has no content, so its data may be missing or null.
TW_JSON_UNION(Target, json_codec::adjacent("type", "data"), "options", "stop")

struct Auth : std::variant<std::string, std::monostate> {
  using variant::variant;
};
// The name is the key around the value, as in {"password":"x"}. The empty alternative is just the
// string "agent".
TW_JSON_UNION(Auth, json_codec::external(), "password", "agent")

struct Event : std::variant<Summary, std::monostate> {
  using variant::variant;
};
// The tag sits among the fields of the Summary itself, so this form needs an alternative that is
// written as an object.
TW_JSON_UNION(Event, json_codec::internal("event"), "summary", "done")

struct Part {
  std::string a;
};
TW_JSON_RECORD(Part, (a))
struct OtherPart {
  std::optional<bool> b;
};
TW_JSON_RECORD(OtherPart, (b))
struct Whole : Part, OtherPart {};

namespace other {
// Shares its short name with the Options above but is a different type, which forces the writer to
// tell them apart in one output file.
struct Options {
  std::string path;
};
TW_JSON_RECORD(Options, (path))
}  // namespace other

struct State {};

// The State comes first and is supplied by the dispatcher, so it must not show up among the
// arguments the page sends.
awaitable<Result<std::vector<Summary>>> list(State&, std::optional<Options>) { co_return std::vector<Summary>{}; }

}  // namespace contract_sample

// Whole has no fields of its own: its JSON object holds those of both parts side by side.
TW_JSON_MERGED(contract_sample::Whole, contract_sample::Part, contract_sample::OtherPart)

namespace command_contract_cases {

using namespace contract_sample;
using dispatch::Json;

// Builds a table whose rows cover different signature forms. The bodies return empty or echoed
// values because the tests look at the signatures and never run a command.
dispatch::CommandTable sample_table() {
  dispatch::CommandTable table;
  // The keys given to params pair up with its types in order. C++ parameter names are not
  // available to the table, so the keys have to be spelled out.
  table.add_task("list", params<std::optional<Options>>("options"), &list);
  table.add_task("echo_options", params<Options>("options"),
                 [](Options o) -> awaitable<Result<Options>> { co_return o; });
  table.add_task("watch", params<std::string, ChannelPtr>("containerId", "channel"),
                 [](State&, std::string, ChannelPtr) -> awaitable<Result<void, TextError>> { co_return Result<void, TextError>{}; });
  // Target and Auth are only received and Event is only returned, so these unions need one
  // direction each.
  table.add_task("connect", params<Target, Auth>("target", "auth"),
                 [](Target, Auth) -> awaitable<Result<Event>> { co_return Event{std::monostate{}}; });
  table.add_task("tree", params<>(), []() -> awaitable<Result<Folder>> { co_return Folder{}; });
  table.add_task("raw", params<other::Options>("options"),
                 [](other::Options) -> awaitable<Result<Json>> { co_return Json(); });
  table.add_task("whole", params<Whole>("value"), [](Whole) -> awaitable<Result<std::optional<double>>> {
    co_return std::optional<double>{};
  });
  // A synchronous body returns its Result directly instead of an awaitable; the signature must
  // describe the string inside in the same way.
  table.add_sync("join", params<std::string, std::string>("path", "base"),
                 [](std::string p, std::string) { return Result<std::string, TextError>(p); });
  return table;
}

// Gives the generated files by name. The same catalog goes to both calls: signatures collects the
// named types that the rows reach, and the writer needs them to produce their declarations.
std::map<std::string, std::string> generated(const dispatch::CommandTable& table) {
  json_codec::TypeCatalog catalog;
  std::map<std::string, std::string> out;
  for (auto& f : command_contract::typescript_files(table.signatures(catalog), catalog)) out[f.name] = f.text;
  return out;
}

TEST(CommandSignatures, ComeFromTheRegistrationItself) {
  auto table = sample_table();
  json_codec::TypeCatalog catalog;
  auto sigs = table.signatures(catalog);
  // The count comes first because the map below would silently merge two rows of the same name.
  ASSERT_EQ(sigs.size(), 8u);
  std::map<std::string, dispatch::CommandSignature> by_name;
  for (auto& s : sigs) by_name[s.name] = s;

  const auto& list = by_name.at("list");  // a function as body, with the state first
  ASSERT_EQ(list.args.size(), 1u);
  EXPECT_EQ(list.args[0].key, "options");
  // Optionality is recorded on the argument, which is what allows its key to be missing from a
  // call.
  EXPECT_TRUE(list.args[0].optional);
  EXPECT_EQ(list.args[0].shape.kind, json_codec::Shape::Kind::named);  // the optional is the argument's, not the type's
  EXPECT_EQ(list.result.kind, json_codec::Shape::Kind::array);

  const auto& watch = by_name.at("watch");
  ASSERT_EQ(watch.args.size(), 2u);
  EXPECT_FALSE(watch.args[0].channel);
  EXPECT_TRUE(watch.args[1].channel);
  // A Result<void> is described as null, which is also what the page receives.
  EXPECT_EQ(watch.result.kind, json_codec::Shape::Kind::null);

  EXPECT_EQ(by_name.at("join").result.kind, json_codec::Shape::Kind::string);  // a synchronous body
  EXPECT_EQ(by_name.at("raw").result.kind, json_codec::Shape::Kind::unknown);

  // Options is reached by three commands and described once.
  int options = 0;
  // Adds one for each catalog entry with that short name. The catalog keeps the plain name for
  // both types; the numbering as Options2 happens later, in the writer.
  for (const auto& n : catalog.named()) options += n.name == "Options";
  EXPECT_EQ(options, 2);  // contract_sample::Options and other::Options
}

// A row added with plain add has a handler but no declared parameter or result types. Listing the
// signatures still works; writing them must throw, so that a command cannot go missing from the
// front end's types unnoticed.
TEST(CommandSignatures, ARowWithoutOneIsRefusedByTheWriter) {
  auto table = sample_table();
  table.add("bare", [](dispatch::CommandCall, dispatch::CallReply) {});
  json_codec::TypeCatalog catalog;
  auto sigs = table.signatures(catalog);
  EXPECT_THROW(command_contract::typescript_files(sigs, catalog), std::runtime_error);
}

// Three files are checked: names.ts has the argument keys, commands.ts the argument and result
// types, and types.ts the named types. A type whose two directions differ appears twice:
// OptionsInput is what may be sent and Options is what comes back.
TEST(CommandContractTypescript, WritesWhatTheCodecReadsAndWrites) {
  const auto files = generated(sample_table());
  // The text is a fragment of the file, mostly whole lines with indentation and line end, so a
  // match inside a longer line does not count by accident.
  struct Case {
    const char* rule;
    const char* file;
    const char* text;
  } cases[] = {
      {"keys the check reads", "names.ts", "  list: { options: \"optional\" },\n"},
      {"keys in declared order", "names.ts", "  watch: { containerId: \"required\", channel: \"required\" },\n"},
      {"no keys", "names.ts", "  tree: {},\n"},
      {"an optional argument may be left out or null", "commands.ts", "    options?: OptionsInput | null;\n"},
      {"a channel is the page's Channel", "commands.ts", "    channel: Channel<any>;\n"},
      {"a command without arguments", "commands.ts", "  tree: Record<string, never>;\n"},
      {"a command without a value answers nothing", "commands.ts", "  watch: void;\n"},
      {"raw JSON is unknown", "commands.ts", "  raw: unknown;\n"},
      {"an optional answer", "commands.ts", "  whole: number | null;\n"},
      {"an array answer", "commands.ts", "  list: Summary[];\n"},
      {"a record used both ways answers in its written form", "commands.ts", "  echo_options: Options;\n"},
      {"and is sent in its read form", "commands.ts", "  echo_options: {\n    options: OptionsInput;\n"},
      {"a read optional field may be left out or null", "types.ts", "  limit?: number | null;\n"},
      {"a written optional field is null", "types.ts",
       "export interface Options {\n  all: boolean;\n  limit: number | null;\n  runtimePreference: Preference;\n}\n"},
      {"a read defaulted field may be left out", "types.ts", "  runtimePreference?: Preference;\n"},
      {"a record that skips absent fields leaves them out", "types.ts", "  Status?: string;\n"},
      {"maps and tuples", "types.ts", "  Labels: Record<string, string>;\n  Port: [string, number];\n"},
      {"an enumeration is its names", "types.ts", "export type Preference =\n  | \"auto\"\n  | \"docker\";\n"},
      {"a record that holds itself", "types.ts", "  children: Folder[];\n"},
      {"adjacent tagging, read", "types.ts",
       "export type Target =\n  | { type: \"options\"; data: OptionsInput }\n  | { type: \"stop\"; data?: null };\n"},
      {"external tagging", "types.ts", "export type Auth =\n  | { password: string }\n  | \"agent\";\n"},
      {"internal tagging", "types.ts", "export type Event =\n  | { event: \"summary\" } & Summary\n  | { event: \"done\" };\n"},
      {"a merged record is its parts", "types.ts", "export type Whole = Part & OtherPart;\n"},
      {"a second type of the same name is numbered", "types.ts", "export interface Options2 {\n  path: string;\n}\n"},
  };
  // at() throws if a file was not generated, which fails the test instead of comparing with an
  // empty text.
  for (const auto& c : cases) EXPECT_THAT(files.at(c.file), testing::HasSubstr(c.text)) << c.rule;

  // A type only ever sent has no Input twin; one only answered has no read form.
  EXPECT_THAT(files.at("types.ts"), testing::Not(testing::HasSubstr("TargetInput")));
  // Summary is only returned, by list and inside Event, so a read form would be a type that no
  // command uses.
  EXPECT_THAT(files.at("types.ts"), testing::Not(testing::HasSubstr("SummaryInput")));
}

}  // namespace command_contract_cases
