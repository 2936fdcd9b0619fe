// Records read straight from text and written straight to it must agree with
// the tree path in everything: values, the text written, and every message.
#include "util/json_codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace text_sample {

// Without a given name a value is written under its own identifier, so red is "red" while
// dark_blue becomes "darkBlue".
enum class Color { red, dark_blue };
TW_JSON_ENUM(Color, (red), (dark_blue, "darkBlue"))

struct Leaf {
  std::string name;
  std::optional<std::int32_t> weight;
  // Stands when the text leaves the port out; it differs from the 9 in the holder's initialiser so
  // a test can tell which default was used.
  json_codec::Defaulted<std::uint16_t> port{7};
};
TW_JSON_RECORD(Leaf, (name), (weight), (port))

struct Holder {
  Leaf leaf{"preset", 5, 9};  // an initialiser the tree reader does not keep when the text gives the record
  std::optional<std::vector<Leaf>> leaves;
  json_codec::Defaulted<std::map<std::string, std::string>> labels;
  std::optional<util::Json> raw;
  json_codec::Defaulted<Color> color{Color::dark_blue};
  std::optional<double> ratio;
  std::tuple<std::string, bool> pair;
};
TW_JSON_RECORD(Holder, (leaf), (leaves), (labels), (raw), (color), (ratio), (pair))

struct Sparse {
  // Every member is optional, so an empty object is a valid record and a text full of unknown keys
  // can be read into it.
  std::optional<std::string> Id;
  std::optional<std::vector<std::string>> Names;
  std::optional<std::map<std::string, std::string>> Labels;
  std::optional<std::int64_t> Size;
  std::optional<bool> Flag;
};
TW_JSON_RECORD_SKIP_ABSENT(Sparse, (Id), (Names), (Labels), (Size), (Flag))

}  // namespace text_sample

namespace json_codec_text_cases {

using json_codec::from_json;
using json_codec::read_text;
using json_codec::to_json;
using json_codec::to_text;
using util::Json;
using util::JsonKeys;

// What the tree path gives for `text`: the value written back, or "error: <message>".
template <class T>
std::string through_tree(const std::string& text, JsonKeys keys) {
  // The choice about repeated keys is made while the tree is built; the conversion to T no longer
  // sees them. A failure becomes text as well, so values and messages can be compared by one
  // string equality.
  try {
    Json tree = keys == JsonKeys::strict ? util::parse_json(text) : util::parse_json_keeping_last(text);
    return util::dump_json(to_json(from_json<T>(tree)));
  } catch (const util::JsonError& e) {
    return std::string("error: ") + e.what();
  }
}
template <class T>
std::string through_text(const std::string& text, JsonKeys keys) {
  // Here one call parses and fills the value, so it must apply the key rule and report faults
  // itself.
  try {
    return to_text(read_text<T>(text, keys));
  } catch (const util::JsonError& e) {
    return std::string("error: ") + e.what();
  }
}
// Checks agreement only, not whether the text is accepted: a document both paths refuse passes if
// their messages are equal. Both key rules are tried because a repeated key can be an error under
// one and a value under the other.
template <class T>
void expect_same(const std::string& text) {
  for (JsonKeys keys : {JsonKeys::strict, JsonKeys::keep_last})
    EXPECT_EQ(through_text<T>(text, keys), through_tree<T>(text, keys))
        << text << (keys == JsonKeys::strict ? " (strict)" : " (last key wins)");
}

TEST(JsonCodecText, RecordsReadAsTheTreeReadsThem) {
  // Valid and broken documents share one table, since only agreement counts. The numbers sit
  // around the limits of the fields: port has 16 bits, so 65535 fits while 70000 and -1 do not.
  const char* documents[] = {
      R"({"leaf": {"name": "a"}, "pair": ["p", true]})",
      R"({"pair": ["p", false], "leaf": {"weight": -3, "name": "b", "extra": {"deep": [1, {"x": null}]}}})",
      R"({"leaf": ["arr", null, 80], "pair": ["p", true], "labels": {"z": "1", "a": "2"}})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "raw": {"b": [1, 2.5, "x", true, null], "a": {}}})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "color": "red", "ratio": 3})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "color": {"darkBlue": null}, "ratio": -0.000125})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "leaves": [{"name": "x", "port": 65535}, {"name": "y"}]})",
      R"( {"leaf":{"name":"a"},"pair":["p",true],"ratio":1e300} )",
      R"({"leaf": {"name": "a\u00e9\ud83d\ude00\n\"\\\/\b\f\r\t"}, "pair": ["caf\u00E9 ☕", true]})",
      R"({"leaf": {"name": "é"}, "pair": ["p", true], "labels": {"ключ": "значение"}})",
      // Keys given twice: the strict reader refuses them, the engine's keeps the last.
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "leaf": {"name": "b"}})",
      R"({"leaf": {"name": "a", "name": 7}, "pair": ["p", true], "unknown": 1, "unknown": 2})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "labels": {"k": "1", "k": "2"}})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "raw": {"b": 1, "a": 2, "b": 3}})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "leaf": {"name": 1}})",
      R"({"leaf": {"name": 1}, "pair": ["p", true], "leaf": {"name": "ok"}})",
      R"({"\u006ceaf": {"name": "escaped key"}, "pair": ["p", true], "le\u0061f": {"name": "again"}})",
      // Values that do not fit, and what the tree says of them.
      R"({"pair": ["p", true]})",
      R"({"leaf": {"name": "a", "port": 70000}, "pair": ["p", true]})",
      R"({"leaf": {"name": "a", "port": -1}, "pair": ["p", true]})",
      R"({"leaf": {"name": "a", "port": 1.0}, "pair": ["p", true]})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "color": null})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "color": "green"})",
      R"({"leaf": {"name": "a"}, "pair": ["p"]})",
      R"({"leaf": "a", "pair": ["p", true]})",
      R"({"leaf": {"name": "a", "weight": 18446744073709551616}, "pair": ["p", true]})",
      R"([])",
      R"(null)",
      // A fault late in the text wins over a value that does not fit earlier, as in the tree.
      R"({"leaf": {"name": 1}, "pair": ["p", true]} x)",
      R"({"leaf": {"name": 1}, "pair": ["p", true], "bad": "\ud800"})",
      R"({"leaf": {"name": 1}, "pair": ["p", true], "bad": 01})",
      // Syntax the tree reader refuses.
      R"({"leaf": {"name": "a"}, "pair": ["p", true],})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true] )",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "x": [1,]})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "x": -})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "x": 1.})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "x": .5})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "x": tru})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "x": "\x"})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "x": "\u12G4"})",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "x": "\udc00"})",
      "{\"leaf\": {\"name\": \"a\tb\"}, \"pair\": [\"p\", true]}",
      "{\"leaf\": {\"name\": \"\xC3\"}, \"pair\": [\"p\", true]}",
      "{\"leaf\": {\"name\": \"\xE0\x80\xAF\"}, \"pair\": [\"p\", true]}",
      "{\"leaf\": {\"name\": \"\xED\xA0\x80\"}, \"pair\": [\"p\", true]}",
      "{\"leaf\": {\"name\": \"\xF4\x90\x80\x80\"}, \"pair\": [\"p\", true]}",
      "\xEF\xBB\xBF{\"leaf\": {\"name\": \"after a mark\"}, \"pair\": [\"p\", true]}",
      "\xEF\xBB\xBF{\"leaf\": {\"name\": 1}, \"pair\": [\"p\", true]}",
      "{\"leaf\": {\"name\": \"a\"}, \"pair\": [\"p\", true]} \xEF\xBB\xBF",
      R"({"leaf": {"name": "a"}, "pair": ["p", true], "ratio": -12.5e-999999999999})",
      "",
      "   ",
  };
  for (const char* d : documents) expect_same<text_sample::Holder>(d);
}

TEST(JsonCodecText, NestedRecordsStartFromTheirOwnDefaults) {
  // A nested record the text gives is built afresh, so the holder's initialiser for it is not kept.
  auto h = read_text<text_sample::Holder>(R"({"leaf": {"name": "a"}, "pair": ["p", true]})", JsonKeys::strict);
  // The 7 is the nested record's own default; the 9 in the holder's initialiser would show here if
  // that object were filled in place.
  EXPECT_EQ(h.leaf.port.value, 7);
  EXPECT_EQ(h.leaf.name, "a");
  // The holder's initialiser had 5, which must not survive either.
  EXPECT_FALSE(h.leaf.weight);
  EXPECT_EQ(h.color.value, text_sample::Color::dark_blue);  // missing: the holder's own default
}

TEST(JsonCodecText, ScalarsAndContainersAtTheTop) {
  // Each text is read as each type below, so one number meets several limits: 256 is one too many
  // for uint8 but fits int32, -2147483649 is one below int32, and 18446744073709551616 is one
  // above uint64. The exponents go past what a double can hold at both ends.
  for (const char* d : {"0", "-0", "255", "256", "-1", "1.5", "-2147483649", "18446744073709551615",
                        "18446744073709551616", "-9223372036854775809", "1e2", "1e-400", "-0.0001e-320", "1e400",
                        "\"7\"", "null", "true", "[]"}) {
    expect_same<std::uint8_t>(d);
    expect_same<std::int32_t>(d);
    expect_same<std::uint64_t>(d);
    expect_same<std::int64_t>(d);
    expect_same<double>(d);
    expect_same<float>(d);
    expect_same<std::optional<bool>>(d);
    expect_same<std::string>(d);
  }
  // Each text fits some of the types below and not others, so faults inside nested lists and maps
  // are compared too.
  for (const char* d : {R"([1, 2, 3])", R"([1, "2"])", R"({"a": [1], "b": []})", R"({"a": 1})", R"([[1], [], [2, 3]])"}) {
    expect_same<std::vector<std::int32_t>>(d);
    expect_same<std::map<std::string, std::vector<int>>>(d);
    expect_same<std::vector<std::vector<int>>>(d);
    expect_same<Json>(d);
  }
}

TEST(JsonCodecText, NestingDeeperThanTheLimitIsRefusedAsByTheTree) {
  // As many brackets as the limit allows, so the first check is exactly at the limit and the next
  // one level past it.
  std::string deep(util::kMaxJsonDepth, '['), close(util::kMaxJsonDepth, ']');
  expect_same<Json>(deep + close);
  expect_same<Json>("[" + deep + close + "]");
  // The outer list is read as a typed vector and the rest as plain Json, so the depth must carry
  // over from one reader to the other; counting afresh inside would let the extra level through.
  expect_same<std::vector<Json>>("[" + deep + close + "]");
}

TEST(JsonCodecText, LargeObjectsStillCatchKeysGivenTwice) {
  std::string text = "{";
  // Gives k0 to k199, each with its own number as a string, and leaves a comma at the end.
  for (int i = 0; i < 200; ++i) text += "\"k" + std::to_string(i) + "\":\"" + std::to_string(i) + "\",";
  // Cuts off the last comma, which gives the valid object without repeats.
  expect_same<std::map<std::string, std::string>>(text.substr(0, text.size() - 1) + "}");
  // The comma now leads into a second k150, far from the first one, so a check against only the
  // neighbouring keys would miss it.
  expect_same<std::map<std::string, std::string>>(text + "\"k150\":\"again\"}");
  // The record has no member k7, so here the repeated key is one the reader otherwise skips.
  expect_same<text_sample::Sparse>(text + "\"Id\":\"x\",\"k7\":\"again\"}");
}

TEST(JsonCodecText, WrittenAsTheTreeWritesIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The texts are compared, not the numbers, so nan can be checked although it is not equal to
  // itself, and a lost sign on -0.0 would show.
  for (double ratio : {0.0, -0.0, 1.0, 0.1, 1e-7, 123456789012345678.0, 1e300, 5e-324, nan, inf}) {
    text_sample::Holder h;
    h.ratio = ratio;
    EXPECT_EQ(to_text(h), util::dump_json(to_json(h))) << ratio;
  }
  const std::string texts[] = {
      "plain", "", "quote \" backslash \\ slash /", "\b\f\n\r\t", std::string("\x01\x1f\x7f", 3),
      std::string("nul \0 inside", 12), "caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x98\x80", "bad \xC3 byte",
      "overlong \xC0\xAF", "surrogate \xED\xA0\x80", "cut \xF0\x9F\x98"};
  for (const auto& s : texts) {
    // Puts the string in every place a string can stand in this record: a member, list items, a
    // map key and a map value. Keys need the same escaping as values.
    text_sample::Sparse record{s, std::vector<std::string>{s, s}, std::map<std::string, std::string>{{s, s}}, -1, true};
    EXPECT_EQ(to_text(record), util::dump_json(to_json(record))) << s;
    text_sample::Holder h;
    h.leaf.name = s;
    // The same string goes through the free-form Json member, which is written by another route
    // than typed members.
    h.raw = Json{{"k", s}};
    h.labels.value[s] = s;
    EXPECT_EQ(to_text(h), util::dump_json(to_json(h))) << s;
  }
  // Absent members of a record that skips them are left out, as the tree writer does.
  EXPECT_EQ(to_text(text_sample::Sparse{}), "{}");
  // A list with one empty record and one with only its first member set, so commas must come out
  // right both around and inside records that skip members.
  EXPECT_EQ(to_text(std::vector<text_sample::Sparse>{{}, {"a"}}), util::dump_json(to_json(std::vector<text_sample::Sparse>{{}, {"a"}})));
  // The ends of both 64-bit ranges; going through a double, or through the other signedness, would
  // change them.
  EXPECT_EQ(to_text(std::tuple<std::int64_t, std::uint64_t>{INT64_MIN, UINT64_MAX}),
            util::dump_json(to_json(std::tuple<std::int64_t, std::uint64_t>{INT64_MIN, UINT64_MAX})));
}

// A long answer written as its rows are made goes out as it stands and is described as
// the list it holds, so the page's types and the text it is sent are those of the list.
TEST(JsonCodecText, TextWrittenBeforeIsTheValueItHolds) {
  // The names hold a quote and a non-ASCII letter, and one weight is absent, so the stored text
  // contains escapes and a missing value.
  const std::vector<text_sample::Leaf> leaves{{"a\"b", 2, std::uint16_t{80}}, {"caf\xC3\xA9", std::nullopt, std::uint16_t{0}}};
  using Text = json_codec::Written<std::vector<text_sample::Leaf>>;
  const Text written{to_text(leaves)};
  // The stored text must go out unquoted; written as an ordinary string it would be escaped a
  // second time.
  EXPECT_EQ(to_text(written), to_text(leaves));
  EXPECT_EQ(to_json(written), to_json(leaves));
  // Reading works in the other direction too: the wrapper takes a list and holds its text, here
  // from text and below from a tree.
  EXPECT_EQ(json_codec::read_text<Text>(to_text(leaves), util::JsonKeys::strict).text, to_text(leaves));
  EXPECT_EQ(json_codec::from_json<Text>(to_json(leaves)).text, to_text(leaves));
  json_codec::TypeCatalog catalog;
  EXPECT_EQ(catalog.shape_of<Text>(), catalog.shape_of<std::vector<text_sample::Leaf>>());
}

TEST(JsonCodecText, AValueWithoutANameFailsAsInTheTree) {
  text_sample::Holder h;
  // The enum has only the values 0 and 1, so 9 has no name to be written with. The cast itself is
  // valid, as the underlying type is int.
  h.color = static_cast<text_sample::Color>(9);
  std::string tree_message, text_message;
  try {
    (void)to_json(h);
  } catch (const util::JsonError& e) {
    tree_message = e.what();
  }
  try {
    (void)to_text(h);
  } catch (const util::JsonError& e) {
    text_message = e.what();
  }
  // If neither writer threw, both messages would be empty and equal, so the tree's message must
  // first be shown to exist.
  EXPECT_FALSE(tree_message.empty());
  EXPECT_EQ(text_message, tree_message);
}

TEST(JsonCodecText, ParseFailuresAreSyntaxErrorsAndMisfitsAreNot) {
  // The object is never closed, so this is a fault of the text itself and not of a value.
  EXPECT_THROW((void)read_text<text_sample::Sparse>("{", JsonKeys::keep_last), util::JsonSyntaxError);
  try {
    (void)read_text<text_sample::Sparse>(R"({"Id": 1})", JsonKeys::keep_last);
    ADD_FAILURE() << "accepted";
  } catch (const util::JsonSyntaxError&) {
    // This handler must stand before the one for JsonError, which would also take a syntax error
    // and hide the difference.
    ADD_FAILURE() << "a misfit reported as a syntax error";
  } catch (const util::JsonError& e) {
    // The text is well formed but Id wants a string, so the message names both what was found and
    // what was expected.
    EXPECT_STREQ(e.what(), "invalid type: integer `1`, expected a string");
  }
}

}  // namespace json_codec_text_cases
