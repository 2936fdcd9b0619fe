/*
 * Declares sample enums, records and unions through the codec's macros, then reads JSON text into
 * them and writes them back. Refusals go through one helper that parses the text and compares the
 * exact error message, so the wording and the choice of which error is reported are both pinned
 * down. Written values are mostly compared as dumped text, which makes key order and the presence
 * of null part of the check. The samples nest: a port mapping is an element of a record's list and
 * also the payload of a union, so the rules of one kind are seen inside another.
 */
#include "util/json_codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace sample {

enum class RuntimePreference { automatic, docker, podman };
// An entry without a second part uses its C++ name as the JSON text; `automatic` is the one that
// differs, written as `auto`.
TW_JSON_ENUM(RuntimePreference, (automatic, "auto"), (docker), (podman))

struct Wsl2ForwardData {
  // The zero is just the C++ initial value. It does not stand in for a missing key: `{}` is
  // refused with a missing field error.
  std::uint16_t port = 0;
};
TW_JSON_RECORD(Wsl2ForwardData, (port))

struct TcpForwardData {
  std::string host;
  // A plain optional reads both a missing key and null as absent, and this record writes absence
  // back as null.
  std::optional<RuntimePreference> runtime_preference;
};
// Once a key is given here the C++ name is no longer recognised: `runtime_preference` in the input
// counts as an unknown key and is ignored.
TW_JSON_RECORD(TcpForwardData, (host), (runtime_preference, "runtimePreference"))

struct PortMapping {
  std::uint16_t host_port = 0;
  std::string kind;
};
TW_JSON_RECORD(PortMapping, (host_port, "hostPort"), (kind, "type"))

struct K3dClusterConfig {
  std::string name;
  std::uint32_t servers = 0;
  std::optional<std::string> image;
  std::vector<PortMapping> ports;
  // Being a std::map, the labels are written sorted by key, whatever order they were added in.
  std::map<std::string, std::string> labels;
};
// The order of this list is part of the format: it sets the order of written keys and the position
// of each member when the record is given as an array. Reordering it changes both.
TW_JSON_RECORD(K3dClusterConfig, (name), (servers), (image), (ports), (labels))

struct Unset {
  using json_unit = void;
};
// A struct of its own gives the union a distinct type to declare the codec for, and the inherited
// constructors let it be built straight from a payload. The alternative marked with `json_unit`
// has no payload, so it is written as a tag alone.
struct ForwardType : std::variant<TcpForwardData, Wsl2ForwardData, Unset> {
  using variant::variant;
};
// Names pair with the alternatives by position: index 0 is `tcp`, 1 is `wsl2`, 2 is `none`.
// Reordering the variant without this list would swap the tags.
TW_JSON_UNION(ForwardType, json_codec::adjacent("type", "data"), "tcp", "wsl2", "none")

struct Authentication : std::variant<std::string, std::string, std::monostate> {
  using variant::variant;
};
// The first two alternatives have the same type, so the payload type cannot tell them apart; the
// index decides between `password` and `publicKey`.
TW_JSON_UNION(Authentication, json_codec::external(), "password", "publicKey", "agent")

struct Progress : std::variant<PortMapping, std::monostate> {
  using variant::variant;
};
// With an internal tag, `event` sits among the payload's own keys, so it has to differ from
// `hostPort` and `type`, which PortMapping uses.
TW_JSON_UNION(Progress, json_codec::internal("event"), "port", "done")

// Fields that may be left out but never null; port has a default of its own.
struct SshTarget {
  std::string address;
  json_codec::Defaulted<bool> socket_path_explicit;
  // The 22 applies when the key is missing. A given 0 is kept as 0, not taken for unset.
  json_codec::Defaulted<std::uint16_t> port{22};
  json_codec::Defaulted<RuntimePreference> runtime_preference;
  json_codec::Defaulted<std::vector<std::string>> names;
  // Lets the table test compare whole targets at once, defaults included.
  bool operator==(const SshTarget&) const = default;
};
TW_JSON_RECORD(SshTarget, (address), (socket_path_explicit, "socketPathExplicit"), (port),
               (runtime_preference, "runtimePreference"), (names))

// An engine-side record: absent members are left out when written. Platform
// is a record of the usual kind, which keeps writing null for its own members.
struct EngineComponent {
  std::optional<std::string> Name;
  std::string Version;
  std::optional<util::Json> Details;
  std::optional<std::uint16_t> Port;
  // Unlike the optionals around it, this member holds a value even when the key was missing, so it
  // is written also when false.
  json_codec::Defaulted<bool> Experimental;
  std::optional<TcpForwardData> Platform;
};
// Differs from TW_JSON_RECORD on writing: an optional without a value loses its key instead of
// becoming null. Reading follows the same rules as for other records.
TW_JSON_RECORD_SKIP_ABSENT(EngineComponent, (Name), (Version), (Details), (Port), (Experimental), (Platform))

}  // namespace sample

namespace json_codec_cases {

using json_codec::from_json;
using json_codec::parse_as;
using json_codec::to_json;
using util::Json;

// Expects reading `text` as T to fail with exactly `message`.
template <class T>
void expect_refused(const std::string& text, const std::string& message) {
  try {
    (void)parse_as<T>(text);
    // Reached when parsing returned normally, which is the failure this helper looks for. An
    // exception other than JsonError is not caught here and fails the test through the framework.
    ADD_FAILURE() << "accepted " << text;
  } catch (const util::JsonError& e) {
    // One side is a std::string, so the texts are compared and not the pointers.
    EXPECT_EQ(e.what(), message) << text;
  }
}

TEST(JsonCodec, RecordFromObjectInAnyOrderIgnoringUnknownKeys) {
  // The keys come in nearly reversed order, `extra` belongs to no member, and the nested mapping
  // also has its keys swapped.
  auto c = parse_as<sample::K3dClusterConfig>(
      R"({"labels": {"b": "2", "a": "1"}, "extra": [1, 2], "ports": [{"type": "tcp", "hostPort": 8080}],
          "servers": 3, "name": "dev"})");
  EXPECT_EQ(c.name, "dev");
  EXPECT_EQ(c.servers, 3u);
  // `image` is not in the text at all, which an optional member allows.
  EXPECT_FALSE(c.image);
  ASSERT_EQ(c.ports.size(), 1u);
  EXPECT_EQ(c.ports[0].host_port, 8080);
  EXPECT_EQ(c.ports[0].kind, "tcp");
  EXPECT_EQ(c.labels.at("a"), "1");
}

TEST(JsonCodec, RecordFromArrayOfMemberValuesInDeclaredOrder) {
  // Each member needs its place, so null stands for the absent image and keeps the ports fourth.
  // The nested mapping uses the array form as well: `[80, "udp"]` fills `hostPort`, then `type`.
  auto c = parse_as<sample::K3dClusterConfig>(R"(["dev", 1, null, [[80, "udp"]], {}])");
  EXPECT_EQ(c.name, "dev");
  EXPECT_FALSE(c.image);
  EXPECT_EQ(c.ports.at(0).kind, "udp");
  EXPECT_EQ(parse_as<sample::Wsl2ForwardData>("[2375]").port, 2375);
}

TEST(JsonCodec, RecordWrittenInDeclaredOrderWithDeclaredNames) {
  // Labels go in as `z`, `a` and come out as `a`, `z`, while the record's own keys keep their
  // declared order.
  sample::K3dClusterConfig c{"dev", 1, std::nullopt, {{443, "tcp"}}, {{"z", "1"}, {"a", "2"}}};
  EXPECT_EQ(util::dump_json(to_json(c)),
            R"({"name":"dev","servers":1,"image":null,"ports":[{"hostPort":443,"type":"tcp"}],"labels":{"a":"2","z":"1"}})");
  // What is written reads back the same.
  auto back = from_json<sample::K3dClusterConfig>(to_json(c));
  // K3dClusterConfig has no equality operator, so the two values are compared through their dumped
  // text.
  EXPECT_EQ(util::dump_json(to_json(back)), util::dump_json(to_json(c)));
}

TEST(JsonCodec, RecordDiagnostics) {
  // Whole numbers written as floating point are refused too: `80.0` and `8e1` both report `80.0`,
  // although 80 would fit. A number of the right kind but out of range is an invalid value, one of
  // the wrong kind an invalid type. Arrays that are too short name the struct and its size, while
  // arrays that are too long get a general message.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({})", "missing field `port`"},
      {R"({"port": null})", "invalid type: null, expected u16"},
      {R"({"port": "x"})", "invalid type: string \"x\", expected u16"},
      {R"({"port": 65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"port": -1})", "invalid value: integer `-1`, expected u16"},
      {R"({"port": 1.5})", "invalid type: floating point `1.5`, expected u16"},
      {R"({"port": 80.0})", "invalid type: floating point `80.0`, expected u16"},
      {R"({"port": 8e1})", "invalid type: floating point `80.0`, expected u16"},
      {R"({"port": true})", "invalid type: boolean `true`, expected u16"},
      {R"({"port": 1, "port": 2})", "duplicate field `port`"},
      {R"([])", "invalid length 0, expected struct Wsl2ForwardData with 1 element"},
      {R"([1, 2])", "invalid length 2, expected fewer elements in array"},
      {R"("2375")", "invalid type: string \"2375\", expected struct Wsl2ForwardData"},
      {R"(null)", "invalid type: null, expected struct Wsl2ForwardData"},
      {R"(7)", "invalid type: integer `7`, expected struct Wsl2ForwardData"},
  };
  for (const auto& c : cases) expect_refused<sample::Wsl2ForwardData>(c.text, c.message);

  // The message names the innermost missing key, without saying that it belongs to the first
  // element of `ports`.
  expect_refused<sample::K3dClusterConfig>(R"({"name": "a", "servers": 1, "ports": [{"hostPort": 1}], "labels": {}})",
                                           "missing field `type`");
  // The length in the message counts all declared members, the optional `image` included: 3 values
  // were given where 5 are needed.
  expect_refused<sample::K3dClusterConfig>(R"(["a", 1, null])",
                                           "invalid length 3, expected struct K3dClusterConfig with 5 elements");
  // An empty map is not taken for an empty list, nor, in the next check, an empty list for an
  // empty map.
  expect_refused<sample::K3dClusterConfig>(R"({"name": "a", "servers": 1, "ports": {}, "labels": {}})",
                                           "invalid type: map, expected a sequence");
  expect_refused<sample::K3dClusterConfig>(R"({"name": "a", "servers": 1, "ports": [], "labels": []})",
                                           "invalid type: sequence, expected a map");
  expect_refused<sample::K3dClusterConfig>(R"({"name": "a", "servers": 1, "ports": [], "labels": {"x": 1}})",
                                           "invalid type: integer `1`, expected a string");
  // A nested key given twice is refused too.
  expect_refused<sample::K3dClusterConfig>(
      R"({"name": "a", "servers": 1, "ports": [{"hostPort": 1, "type": "t", "type": "u"}], "labels": {}})",
      "duplicate field `type`");
}

TEST(JsonCodec, OptionalFieldMissingOrNullIsAbsentButWrongShapeFails) {
  EXPECT_FALSE(parse_as<sample::TcpForwardData>(R"({"host": "h"})").runtime_preference);
  EXPECT_FALSE(parse_as<sample::TcpForwardData>(R"({"host": "h", "runtimePreference": null})").runtime_preference);
  EXPECT_EQ(parse_as<sample::TcpForwardData>(R"({"host": "h", "runtimePreference": "podman"})").runtime_preference,
            sample::RuntimePreference::podman);
  // Being optional excuses a missing key or null, not a wrong value: 3 is reported and not turned
  // into absence.
  expect_refused<sample::TcpForwardData>(R"({"host": "h", "runtimePreference": 3})",
                                         "invalid type: integer `3`, expected enum RuntimePreference");
  // The member's C++ name is not its key.
  expect_refused<sample::TcpForwardData>(R"({"runtime_preference": "docker"})", "missing field `host`");
}

TEST(JsonCodec, DefaultedFieldMayBeMissingButNotNull) {
  using sample::RuntimePreference;
  using sample::SshTarget;
  // The rows cover defaults for missing keys, all members given, a default spelled out, a zero
  // port, the map form of an enum and the array form. In the row with port 0 the result must be 0,
  // which shows that the default of 22 is not applied to a zero.
  struct Case {
    const char* text;
    SshTarget want;
  } cases[] = {
      {R"({"address": "a"})", {"a", false, 22, RuntimePreference::automatic, {}}},
      {R"({"address": "a", "socketPathExplicit": true, "port": 2222, "runtimePreference": "podman",
           "names": ["x", "y"]})",
       {"a", true, 2222, RuntimePreference::podman, std::vector<std::string>{"x", "y"}}},
      // A value equal to the default is read like any other.
      {R"({"port": 22, "address": "a", "socketPathExplicit": false})", {"a", false, 22, RuntimePreference::automatic, {}}},
      {R"({"address": "a", "port": 0})", {"a", false, 0, RuntimePreference::automatic, {}}},
      {R"({"address": "a", "runtimePreference": {"docker": null}})", {"a", false, 22, RuntimePreference::docker, {}}},
      {R"(["a", true, 1, "auto", []])", {"a", true, 1, RuntimePreference::automatic, {}}},
  };
  for (const auto& c : cases) {
    SshTarget got = parse_as<SshTarget>(c.text);
    // Compares every member through the defaulted operator, so a default that was not filled in
    // shows up here.
    EXPECT_EQ(got, c.want) << c.text;
    // What is written (every field, defaults included) reads back the same.
    EXPECT_EQ(from_json<SshTarget>(to_json(got)), got) << c.text;
  }

  // A default replaces a missing key and nothing else. Null gets the error of the plain type, as
  // if the member had no default, and the array form gets no defaults either: `["a", true]` has 2
  // of 5 values and is refused instead of being filled up. `address` has no default, so leaving it
  // out fails.
  struct Refused {
    const char* text;
    const char* message;
  } refused[] = {
      {R"({"address": "a", "socketPathExplicit": null})", "invalid type: null, expected a boolean"},
      {R"({"address": "a", "port": null})", "invalid type: null, expected u16"},
      {R"({"address": "a", "runtimePreference": null})", "invalid type: null, expected enum RuntimePreference"},
      {R"({"address": "a", "names": null})", "invalid type: null, expected a sequence"},
      {R"({"address": "a", "socketPathExplicit": "true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"address": "a", "port": 65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"address": "a", "names": [1]})", "invalid type: integer `1`, expected a string"},
      {R"({"port": 22})", "missing field `address`"},
      {R"(["a", null, 1, "auto", []])", "invalid type: null, expected a boolean"},
      {R"(["a", true])", "invalid length 2, expected struct SshTarget with 5 elements"},
  };
  for (const auto& r : refused) expect_refused<SshTarget>(r.text, r.message);

  // Just the address is set, yet all five keys are written, so a reader sees the defaults without
  // knowing them.
  EXPECT_EQ(util::dump_json(to_json(SshTarget{"a"})),
            R"({"address":"a","socketPathExplicit":false,"port":22,"runtimePreference":"auto","names":[]})");
}

TEST(JsonCodec, SkipAbsentRecordLeavesOutAbsentOptionalsOnly) {
  using sample::EngineComponent;
  // Absence decides what is left out, not emptiness: a port of 0 and an empty `Version` are both
  // written. In the row with all members present, `Platform` still writes its own
  // `runtimePreference` as null, because the skipping does not pass down into nested records.
  struct Case {
    const char* name;
    EngineComponent value;
    const char* written;
  } cases[] = {
      {"all absent", {std::nullopt, "", std::nullopt, std::nullopt, false, std::nullopt},
       R"({"Version":"","Experimental":false})"},
      {"some present", {"dockerd", "27.0", std::nullopt, 0, true, std::nullopt},
       R"({"Name":"dockerd","Version":"27.0","Port":0,"Experimental":true})"},
      {"all present",
       {"containerd", "1.7", Json{{"GitCommit", "abc"}}, 2375, false, sample::TcpForwardData{"h", std::nullopt}},
       R"({"Name":"containerd","Version":"1.7","Details":{"GitCommit":"abc"},"Port":2375,"Experimental":false,)"
       R"("Platform":{"host":"h","runtimePreference":null}})"},
      {"only the last present", {std::nullopt, "v", std::nullopt, std::nullopt, false,
                                 sample::TcpForwardData{"h", sample::RuntimePreference::docker}},
       R"({"Version":"v","Experimental":false,"Platform":{"host":"h","runtimePreference":"docker"}})"},
  };
  for (const auto& c : cases) {
    const Json written = to_json(c.value);
    EXPECT_EQ(util::dump_json(written), c.written) << c.name;
    const auto back = from_json<EngineComponent>(written);
    // A key left out on writing reads back as absent, so writing again must give the same text.
    // Had absence come back as some value, the second dump would gain a key.
    EXPECT_EQ(util::dump_json(to_json(back)), c.written) << c.name;
  }

  // Reading is that of any record: null is absent, a missing field refused.
  auto read = parse_as<EngineComponent>(R"({"Name": null, "Version": "v", "Port": null, "Platform": null})");
  // Null is accepted on reading although this record never writes it for its own optionals.
  EXPECT_FALSE(read.Name);
  EXPECT_FALSE(read.Port);
  EXPECT_FALSE(read.Platform);
  // An empty `Version` can be written, but a missing one is still an error, since the member is
  // neither optional nor defaulted.
  expect_refused<EngineComponent>(R"({"Name": "n"})", "missing field `Version`");
  expect_refused<EngineComponent>(R"({"Version": "v", "Experimental": null})",
                                  "invalid type: null, expected a boolean");

  // Inside a container the record keeps its own policy.
  EXPECT_EQ(util::dump_json(to_json(std::vector<EngineComponent>{{std::nullopt, "v"}})),
            R"([{"Version":"v","Experimental":false}])");
}

TEST(JsonCodec, IntegerRangesPerTargetType) {
  // The rows sit at the edges of the types. 255 is the last u8 and 256 the first refused;
  // 2147483648 is one above the i32 maximum and -2147483649 one below its minimum; 4294967296 is
  // one above the u32 maximum. 18446744073709551615 is the u64 maximum, so of the five types u64
  // alone takes it.
  struct Case {
    const char* text;
    std::optional<std::string> u8, i32, u32, u64, i64;  // nullopt: accepted
  } cases[] = {
      {"0", {}, {}, {}, {}, {}},
      {"255", {}, {}, {}, {}, {}},
      {"256", "invalid value: integer `256`, expected u8", {}, {}, {}, {}},
      {"-1", "invalid value: integer `-1`, expected u8", {}, "invalid value: integer `-1`, expected u32",
       "invalid value: integer `-1`, expected u64", {}},
      {"2147483648", "invalid value: integer `2147483648`, expected u8",
       "invalid value: integer `2147483648`, expected i32", {}, {}, {}},
      {"-2147483649", "invalid value: integer `-2147483649`, expected u8",
       "invalid value: integer `-2147483649`, expected i32", "invalid value: integer `-2147483649`, expected u32",
       "invalid value: integer `-2147483649`, expected u64", {}},
      {"4294967296", "invalid value: integer `4294967296`, expected u8",
       "invalid value: integer `4294967296`, expected i32", "invalid value: integer `4294967296`, expected u32", {},
       {}},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected u8",
       "invalid value: integer `18446744073709551615`, expected i32",
       "invalid value: integer `18446744073709551615`, expected u32", {},
       "invalid value: integer `18446744073709551615`, expected i64"},
      {"0.5", "invalid type: floating point `0.5`, expected u8", "invalid type: floating point `0.5`, expected i32",
       "invalid type: floating point `0.5`, expected u32", "invalid type: floating point `0.5`, expected u64",
       "invalid type: floating point `0.5`, expected i64"},
  };
  // The first argument carries just a type: its value is unused, and decltype turns it into the
  // target to parse.
  auto check = [](auto tag, const char* text, const std::optional<std::string>& want) {
    using T = decltype(tag);
    if (want) {
      expect_refused<T>(text, *want);
    } else {
      // Checks acceptance alone; the values read at the 64-bit extremes are compared after the
      // loop.
      EXPECT_NO_THROW((void)parse_as<T>(text)) << text;
    }
  };
  for (const auto& c : cases) {
    check(std::uint8_t{}, c.text, c.u8);
    check(std::int32_t{}, c.text, c.i32);
    check(std::uint32_t{}, c.text, c.u32);
    check(std::uint64_t{}, c.text, c.u64);
    check(std::int64_t{}, c.text, c.i64);
  }
  EXPECT_EQ(parse_as<std::int64_t>("-9223372036854775808"), INT64_MIN);
  // Needs the exact value: going through a double would round 18446744073709551615 up to
  // 18446744073709551616, which no longer fits.
  EXPECT_EQ(parse_as<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_DOUBLE_EQ(parse_as<double>("3"), 3.0);  // an integer is a fine f64
  // The widening from integer to floating point does not extend to numbers inside strings.
  expect_refused<double>("\"3\"", "invalid type: string \"3\", expected f64");
}

TEST(JsonCodec, ScalarsAndContainersNameWhatTheyExpected) {
  expect_refused<std::string>("1", "invalid type: integer `1`, expected a string");
  // The offending string is quoted in the message with its escapes put back: the quote and the
  // line break appear as `\"` and `\n`, so the message stays on one line.
  expect_refused<bool>(R"("a\"b\n")", "invalid type: string \"a\\\"b\\n\", expected a boolean");
  expect_refused<bool>("\"true\"", "invalid type: string \"true\", expected a boolean");
  expect_refused<std::vector<int>>("{}", "invalid type: map, expected a sequence");
  // The first element fits, but one bad element refuses the whole list, and the message does not
  // give its index.
  expect_refused<std::vector<std::uint16_t>>("[1, 70000]", "invalid value: integer `70000`, expected u16");
  using Pair = std::tuple<std::string, std::uint16_t>;
  EXPECT_EQ(parse_as<Pair>(R"(["a", 1])"), Pair("a", 1));
  // A tuple needs its exact length. Too few elements name the tuple size, while too many give the
  // same message as a record's array form.
  expect_refused<Pair>(R"(["a"])", "invalid length 1, expected a tuple of size 2");
  expect_refused<Pair>(R"(["a", 1, 2])", "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(util::dump_json(to_json(Pair("a", 1))), R"(["a",1])");
}

TEST(JsonCodec, EnumerationOfTextVariants) {
  EXPECT_EQ(parse_as<sample::RuntimePreference>("\"auto\""), sample::RuntimePreference::automatic);
  // A variant without payload may also be given as a map of its name to null, as the next table
  // shows with its failures.
  EXPECT_EQ(parse_as<sample::RuntimePreference>(R"({"docker": null})"), sample::RuntimePreference::docker);
  EXPECT_EQ(to_json(sample::RuntimePreference::automatic), "auto");
  // Names match by exact case, in the text form and the map form alike. The map form needs exactly
  // one key, so both `{}` and two keys fail before any name is looked at, and the value beside the
  // name has to be a unit: 1 is refused.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"\"Docker\"", "unknown variant `Docker`, expected one of `auto`, `docker`, `podman`"},
      {"\"\"", "unknown variant ``, expected one of `auto`, `docker`, `podman`"},
      {R"({"Auto": null})", "unknown variant `Auto`, expected one of `auto`, `docker`, `podman`"},
      {"null", "invalid type: null, expected enum RuntimePreference"},
      {"1", "invalid type: integer `1`, expected enum RuntimePreference"},
      {"false", "invalid type: boolean `false`, expected enum RuntimePreference"},
      {"[\"auto\"]", "invalid type: sequence, expected enum RuntimePreference"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"auto": null, "docker": null})", "invalid value: map, expected map with a single key"},
      {R"({"auto": 1})", "invalid type: integer `1`, expected unit variant"},
  };
  for (const auto& c : cases) expect_refused<sample::RuntimePreference>(c.text, c.message);
}

TEST(JsonCodec, AdjacentlyTaggedUnion) {
  // The payload comes before its tag, so the reader cannot rely on key order to know which
  // alternative to build.
  auto tcp = parse_as<sample::ForwardType>(R"({"data": {"host": "h"}, "type": "tcp"})");
  ASSERT_EQ(tcp.index(), 0u);
  EXPECT_EQ(std::get<0>(tcp).host, "h");
  // The payload is read by the record's usual rules, so the array form works inside the union, and
  // the unknown key `other` is ignored.
  auto wsl = parse_as<sample::ForwardType>(R"({"type": "wsl2", "data": [2375], "other": 1})");
  EXPECT_EQ(std::get<1>(wsl).port, 2375);
  // An alternative without payload needs no `data` key.
  EXPECT_EQ(parse_as<sample::ForwardType>(R"({"type": "none"})").index(), 2u);
  // In the array form the tag comes first and the payload second.
  EXPECT_EQ(parse_as<sample::ForwardType>(R"(["wsl2", {"port": 1}])").index(), 1u);
  // The tag may be written as a map with the name as its one key.
  EXPECT_EQ(std::get<1>(parse_as<sample::ForwardType>(R"({"data": {"port": 7}, "type": {"wsl2": null}})")).port, 7);

  EXPECT_EQ(util::dump_json(to_json(sample::ForwardType(sample::Wsl2ForwardData{5}))),
            R"({"type":"wsl2","data":{"port":5}})");
  // No `data` key is written for the unit alternative, not even as null.
  EXPECT_EQ(util::dump_json(to_json(sample::ForwardType(sample::Unset{}))), R"({"type":"none"})");

  // Several rows fix which error wins. `["wsl2", {}, 2]` has a bad payload and an extra element,
  // and the payload is reported; with a good payload the length is. A tag given as a map works
  // under the `type` key but not as the first array element. A non-null `data` beside `none` is
  // refused instead of being ignored.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"type": "Tcp", "data": {}})", "unknown variant `Tcp`, expected one of `tcp`, `wsl2`, `none`"},
      {R"({"data": {"port": 1}})", "missing field `type`"},
      {R"({"type": "wsl2"})", "missing field `data`"},
      {R"({"type": "wsl2", "data": {}})", "missing field `port`"},
      {R"({"type": "wsl2", "data": {"port": 65536}})", "invalid value: integer `65536`, expected u16"},
      {R"({"type": "wsl2", "data": "x"})", "invalid type: string \"x\", expected struct Wsl2ForwardData"},
      {R"({"type": 1, "data": {}})", "invalid type: integer `1`, expected string or map"},
      {R"({"type": ["wsl2"], "data": {}})", "invalid type: sequence, expected string or map"},
      {R"({"type": {}, "data": {}})", "invalid value: map, expected map with a single key"},
      {R"({"type": {"wsl2": null, "tcp": null}, "data": {}})", "invalid value: map, expected map with a single key"},
      {R"({"type": {"wsl2": 1}, "data": {"port": 1}})", "invalid type: integer `1`, expected unit variant"},
      {R"({"type": {"Wsl2": null}, "data": {"port": 1}})", "unknown variant `Wsl2`, expected one of `tcp`, `wsl2`, `none`"},
      {R"([{"wsl2": null}, {"port": 1}])", "invalid type: map, expected variant identifier"},
      {R"(["wsl2", {"port": 1}, 2])", "invalid length 3, expected fewer elements in array"},
      {R"(["wsl2", {}, 2])", "missing field `port`"},
      {R"({"type": "tcp", "type": "tcp", "data": {}})", "duplicate field `type`"},
      {R"("tcp")", "invalid type: string \"tcp\", expected adjacently tagged enum ForwardType"},
      {R"([])", "invalid length 0, expected adjacently tagged enum ForwardType"},
      {R"(["wsl2"])", "invalid length 1, expected adjacently tagged enum ForwardType"},
      {R"({"type": "none", "data": 1})", "invalid type: integer `1`, expected unit variant"},
  };
  for (const auto& c : cases) expect_refused<sample::ForwardType>(c.text, c.message);
}

TEST(JsonCodec, ExternallyTaggedUnionWithRepeatedPayloadTypes) {
  auto key = parse_as<sample::Authentication>(R"({"publicKey": "k"})");
  // Both key alternatives are strings, so the index is what proves that `publicKey` was chosen
  // over `password`.
  ASSERT_EQ(key.index(), 1u);
  EXPECT_EQ(std::get<1>(key), "k");
  // An alternative without payload is given as its bare name, not as a map.
  EXPECT_EQ(parse_as<sample::Authentication>("\"agent\"").index(), 2u);
  // Two alternatives are strings, so building from a string would be ambiguous; the index has to
  // be named. The monostate below occurs once and converts directly.
  EXPECT_EQ(util::dump_json(to_json(sample::Authentication(std::in_place_index<0>, "p"))), R"({"password":"p"})");
  EXPECT_EQ(util::dump_json(to_json(sample::Authentication(std::monostate{}))), R"("agent")");

  // A bare `password` is a known name, so the complaint is about the missing payload and not about
  // the variant. With two keys the map is refused even though both names are valid, since nothing
  // would say which one to take.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"token": "x"})", "unknown variant `token`, expected one of `password`, `publicKey`, `agent`"},
      {R"("password")", "invalid type: unit variant, expected newtype variant"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"password": "a", "publicKey": "b"})", "invalid value: map, expected map with a single key"},
      {R"({"password": 1})", "invalid type: integer `1`, expected a string"},
      {R"(null)", "invalid type: null, expected enum Authentication"},
  };
  for (const auto& c : cases) expect_refused<sample::Authentication>(c.text, c.message);
}

TEST(JsonCodec, InternallyTaggedUnion) {
  // The tag stands between the payload's own keys. `type` here is the mapping's `kind` member, not
  // the tag.
  auto p = parse_as<sample::Progress>(R"({"type": "tcp", "event": "port", "hostPort": 9})");
  EXPECT_EQ(std::get<0>(p).host_port, 9);
  // On writing the tag comes first, followed by the payload's keys in declared order, whatever
  // order was read.
  EXPECT_EQ(util::dump_json(to_json(p)), R"({"event":"port","hostPort":9,"type":"tcp"})");
  EXPECT_EQ(util::dump_json(to_json(sample::Progress(std::monostate{}))), R"({"event":"done"})");
  expect_refused<sample::Progress>(R"({"hostPort": 9})", "missing field `event`");
  // With two variants the message joins them with `or`; with three, as in the unions above, it
  // says `one of` and lists them.
  expect_refused<sample::Progress>(R"({"event": "Port"})", "unknown variant `Port`, expected `port` or `done`");
  // Unlike the adjacently tagged union, this one has no array form, so the sequence is refused by
  // its type and not by its length.
  expect_refused<sample::Progress>(R"([])", "invalid type: sequence, expected internally tagged enum Progress");
}

}  // namespace json_codec_cases
