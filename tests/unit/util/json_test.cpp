#include "util/json.hpp"
#include "util/json_codec_items.hpp"
#include "util/json_reader.hpp"
#include "util/utf8.hpp"

#include <gtest/gtest.h>

namespace json_cases {

using util::Json;

TEST(JsonParse, KeyGivenTwiceIsRefusedAtAnyDepth) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"port": 1, "port": 2})", "duplicate field `port`"},
      {R"({"a": {"b": 1, "c": 2, "b": 3}})", "duplicate field `b`"},
      {R"([{"x": 1}, {"y": [ {"z": null, "z": null} ]}])", "duplicate field `z`"},
      {R"({"k": 1, "K": 2, "k": 3})", "duplicate field `k`"},
  };
  for (const auto& c : cases) {
    try {
      util::parse_json(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const util::JsonError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

TEST(JsonParse, LargeObjectsStillCatchDuplicatesAndKeepOrder) {
  std::string text = "{";
  for (int i = 0; i < 200; ++i) text += "\"k" + std::to_string(199 - i) + "\":" + std::to_string(i) + ",";
  Json ok = util::parse_json(text.substr(0, text.size() - 1) + "}");
  ASSERT_EQ(ok.size(), 200u);
  EXPECT_EQ(ok.begin().key(), "k199");  // input order kept
  EXPECT_EQ(ok["k0"], 199);
  EXPECT_THROW(util::parse_json(text + "\"k150\":0}"), util::JsonError);
}

TEST(JsonParse, SameKeyInSiblingObjectsIsFine) {
  Json v = util::parse_json(R"({"a": {"id": 1}, "b": {"id": 2}, "list": [{"id": 3}, {"id": 4}]})");
  EXPECT_EQ(v["b"]["id"], 2);
  EXPECT_EQ(v["list"][1]["id"], 4);
}

TEST(JsonParse, MalformedTextFailsWithTheParsersMessage) {
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "1 2", "\"\xff\"", "{'a': 1}"}) {
    try {
      util::parse_json(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const util::JsonError& e) {
      std::string what = e.what();
      EXPECT_EQ(what.find("[json.exception"), std::string::npos) << what;
      EXPECT_NE(what.find("parse error"), std::string::npos) << what;
    }
  }
}

TEST(JsonParse, NestingIsBoundedInBothReaders) {
  auto nested = [](std::size_t depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); };
  const std::string deep_object = [] {
    std::string text;
    for (int i = 0; i < 257; ++i) text += "{\"a\":";
    return text + "1" + std::string(257, '}');
  }();
  for (auto* reader : {&util::parse_json, &util::parse_json_keeping_last}) {
    EXPECT_EQ((*reader)(nested(256, '[', ']')).size(), 1u);
    for (const std::string& text : {nested(257, '[', ']'), deep_object, nested(100000, '[', ']'),
                                    "[" + nested(100000, '[', ' ')}) {
      try {
        (*reader)(text);
        ADD_FAILURE() << "accepted a value " << text.size() / 2 << " deep";
      } catch (const util::JsonError& e) {
        EXPECT_EQ(std::string(e.what()), "JSON nested deeper than 256 levels");
      }
    }
  }
}

TEST(JsonParse, TheLenientReaderKeepsTheLastOfAKeyGivenTwice) {
  Json v = util::parse_json_keeping_last(R"({"a": 1, "b": {"c": [1], "c": [2, 3]}, "a": {"x": 4}})");
  EXPECT_EQ(util::dump_json(v), R"({"a":{"x":4},"b":{"c":[2,3]}})");
}

TEST(JsonParse, KeepsNumberKinds) {
  Json v = util::parse_json(R"({"u": 18446744073709551615, "i": -9223372036854775808, "f": 1.0, "e": 1e2})");
  EXPECT_TRUE(v["u"].is_number_unsigned());
  EXPECT_TRUE(v["i"].is_number_integer());
  EXPECT_TRUE(v["f"].is_number_float());
  EXPECT_TRUE(v["e"].is_number_float());
}

TEST(JsonDump, Layouts) {
  Json v = util::parse_json(R"({"b": [1, {"d": null, "c": true}], "a": {}, "e": [], "f": 1.5, "g": "x"})");
  EXPECT_EQ(util::dump_json(v), R"({"b":[1,{"d":null,"c":true}],"a":{},"e":[],"f":1.5,"g":"x"})");
  EXPECT_EQ(util::dump_json_sorted(v), R"({"a":{},"b":[1,{"c":true,"d":null}],"e":[],"f":1.5,"g":"x"})");
  EXPECT_EQ(util::dump_json(v, util::JsonLayout::pretty),
            "{\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"d\": null,\n"
            "      \"c\": true\n"
            "    }\n"
            "  ],\n"
            "  \"a\": {},\n"
            "  \"e\": [],\n"
            "  \"f\": 1.5,\n"
            "  \"g\": \"x\"\n"
            "}");
  EXPECT_EQ(util::dump_json_sorted(Json{{"b", 1}, {"a", {{"y", 1}, {"x", 2}}}}, util::JsonLayout::pretty),
            "{\n  \"a\": {\n    \"x\": 2,\n    \"y\": 1\n  },\n  \"b\": 1\n}");
}

TEST(JsonDump, SortedOrderIsByBytes) {
  Json v = Json::object();
  for (const char* k : {"\xc3\xa9", "Z", "a", "_", "aa", "A"}) v[k] = 0;
  EXPECT_EQ(util::dump_json_sorted(v), "{\"A\":0,\"Z\":0,\"_\":0,\"a\":0,\"aa\":0,\"\xc3\xa9\":0}");
}

TEST(JsonDump, InvalidUtf8IsReplacedNotThrown) {
  Json v{{"name", std::string("ok\xff\xfe-\xc3")}};
  std::string out;
  ASSERT_NO_THROW(out = util::dump_json(v));
  EXPECT_TRUE(util::is_valid_utf8(out));
  EXPECT_NE(out.find("ok\xEF\xBF\xBD"), std::string::npos);
  ASSERT_NO_THROW(util::dump_json_sorted(v, util::JsonLayout::pretty));
}

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"\xf0\x9f\x90\xb3", "\xf0\x9f\x90\xb3"},        // four-byte sequence
      {"a\xff" "b", "a" + r + "b"},                      // byte that never starts a sequence
      {"\xc3", r},                                       // cut short at the end
      {"\xe2\x82" "x", r + "x"},                         // cut short: one replacement for both bytes
      {"\xed\xa0\x80", r + r + r},                       // surrogate: each byte on its own
      {"\xc0\xaf", r + r},                               // overlong
      {"\xf4\x90\x80\x80", r + r + r + r},               // above U+10FFFF
      {"\x80\x80", r + r},                               // stray continuation bytes
      {std::string("nul\0in", 6), std::string("nul\0in", 6)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(util::utf8_lossy(c.in), c.out) << c.in;
    EXPECT_EQ(util::is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

// What a page's decoder makes of the text, counted in UTF-16 units, whole or cut into two
// pieces anywhere (inside a character too); invalid text has no count.
TEST(Utf8, Utf16LengthOfTextInPieces) {
  struct Case {
    std::string in;
    std::optional<std::size_t> units;
  } cases[] = {
      {"", 0},
      {"plain", 5},
      {"\xc3\xa9t\xc3\xa9", 3},
      {"\xe2\x80\xa8 \xe6\x97\xa5", 3},
      {"a\xf0\x9f\x90\xb3" "b", 4},  // a pair of surrogates
      {"\xf4\x8f\xbf\xbf", 2},       // U+10FFFF
      {std::string("nul\0in", 6), 6},
      {"a\xff" "b", std::nullopt},
      {"\xc3", std::nullopt},         // ends inside a character
      {"\xed\xa0\x80", std::nullopt},  // surrogate
      {"\xe0\x80\xaf", std::nullopt},  // overlong
      {"\xf4\x90\x80\x80", std::nullopt},
      {"\x80", std::nullopt},
  };
  for (const auto& c : cases) {
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      util::Utf16Length n;
      n.add(std::string_view(c.in).substr(0, cut));
      n.add(std::string_view(c.in).substr(cut));
      EXPECT_EQ(n.result(), c.units) << c.in << " cut at " << cut;
    }
  }
}

TEST(JsonItems, HandsOutEachItemAndKeepsTheRest) {
  struct Case {
    const char* text;
    std::vector<std::string> items;  // as handed out, compact
    const char* rest;                // the document returned, compact
  };
  const Case cases[] = {
      {R"({"kind":"PodList","metadata":{"continue":"x"},"items":[{"a":1},{"b":[{"items":[2]}]},3]})",
       {R"({"a":1})", R"({"b":[{"items":[2]}]})", "3"}, R"({"kind":"PodList","metadata":{"continue":"x"},"items":[]})"},
      // Only the top level's member is a list's items.
      {R"({"metadata":{"items":[1,2]},"items":[]})", {}, R"({"metadata":{"items":[1,2]},"items":[]})"},
      {R"({"items":null})", {}, R"({"items":null})"},
      {R"({"items":{"a":[1]},"other":[4]})", {}, R"({"items":{"a":[1]},"other":[4]})"},
      {R"([{"items":[1]}])", {}, R"([{"items":[1]}])"},
      {R"({"items":[[1,[2]],"s"],"after":true})", {"[1,[2]]", R"("s")"}, R"({"items":[],"after":true})"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> seen;
    auto rest = json_codec::read_text_items<util::Json>(
        c.text, [&](util::Json&& item) { seen.push_back(util::dump_json(item)); });
    EXPECT_EQ(seen, c.items) << c.text;
    EXPECT_EQ(util::dump_json(rest), c.rest) << c.text;
  }
}

TEST(JsonItems, RefusesWhatTheStrictReaderRefuses) {
  for (const char* bad : {R"({"items":[{"a":1,"a":2}]})", R"({"items":[],"items":[]})", R"({"items":[{"a":1},)",
                          R"({"items":[1]} trailing)"}) {
    EXPECT_THROW(json_codec::read_text_items<util::Json>(bad, [](util::Json&&) {}), util::JsonError) << bad;
  }
  // The reader's own failure ends the read.
  int handed = 0;
  auto refuse_second = [&](util::Json&&) {
    if (++handed == 2) throw std::runtime_error("no second");
  };
  EXPECT_THROW(json_codec::read_text_items<util::Json>(R"({"items":[1,2,3]})", refuse_second), std::runtime_error);
  EXPECT_EQ(handed, 2);
}

}  // namespace json_cases
