// A list's items read from its text one by one, and values copied from text to
// text: both must agree with the strict tree reader in everything, values,
// the text written and the first failure in the text.
#include "util/json_codec_items.hpp"
#include "util/json_list_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace list_sample {

struct Item {
  std::string name;
  std::optional<std::int32_t> size;
};
TW_JSON_RECORD(Item, (name), (size))

}  // namespace list_sample

namespace json_list_text_cases {

using util::Json;
using util::JsonCursor;
using util::JsonKeys;

// The reader's outcome: the items written back and the rest, or the failure
// with its kind ("syntax: …" for text that is no JSON).
std::string itemwise(const std::string& text) {
  std::string out;
  try {
    auto rest = json_codec::read_text_items<list_sample::Item>(
        text, [&](list_sample::Item&& item) { out += json_codec::to_text(item) + " "; });
    return out + "rest " + util::dump_json(rest);
  } catch (const util::JsonSyntaxError& e) {
    return std::string("syntax: ") + e.what();
  } catch (const util::JsonError& e) {
    return out + "misfit: " + e.what();
  }
}

// The same through the tree: the whole text read first, then each item.
std::string through_tree(const std::string& text) {
  Json tree;
  try {
    tree = util::parse_json(text);
  } catch (const util::JsonError& e) {
    return std::string("syntax: ") + e.what();
  }
  std::string out;
  if (tree.is_object())
    if (auto items = tree.find("items"); items != tree.end() && items->is_array()) {
      for (const auto& item : *items) {
        try {
          out += json_codec::to_text(json_codec::from_json<list_sample::Item>(item)) + " ";
        } catch (const util::JsonError& e) {
          return out + "misfit: " + e.what();
        }
      }
      *items = Json::array();
    }
  return out + "rest " + util::dump_json(tree);
}

TEST(JsonListText, ItemsReadAsTheTreeReadsThem) {
  using namespace std::string_literals;
  const std::string lists[] = {
      R"({"kind":"List","items":[{"name":"a"},{"size":2,"name":"b","extra":{"x":[1]}}],"metadata":{"continue":""}})",
      R"({"items":[["arrayed",3]]})",  // a record in its array form, read through its tree
      R"({"items":null})",
      R"({"items":{"name":"not a list"}})",
      R"([{"items":[1]}])",
      "\xEF\xBB\xBF{\"items\":[{\"name\":\"after a mark\",\"size\":null}]}",
      R"({"items":[{"name":"tiny","size":null,"x":1e-400}]})",
      // What does not fit, and where the text fails: whichever comes first.
      R"({"items":[{"name":"a"},{"name":5}]})",
      R"({"items":[{"name":"a"},{"size":1}]})",
      R"({"items":[{"name":"a"},{"name":"b","size":1.5}]})",
      R"({"items":[{"name":"a",,}, {"name":1}]})",
      R"({"items":[{"name":"a"}], "items":[]})",
      R"({"items":[{"name":"a","name":"b"}]})",
      R"({"items":[{"name":"a"}]} trailing)",
      R"({"items":[{"name":"a"})",
      R"({"items":[{"name":1e400}]})",
      // The tree reader ends the text at a NUL byte where a token could start.
      "{\"items\":[{\"name\":\"a\"}]} \0 not read"s,
      "{\"items\":[{\"name\":\"a\"}\0]}"s,
      "\0"s,
      "",
  };
  for (const auto& l : lists) EXPECT_EQ(itemwise(l), through_tree(l)) << l;

  // Read item by item, an item that does not fit fails the list before text further on that is no JSON.
  EXPECT_EQ(itemwise(R"({"items":[{"name":"a"},{"name":1}, {"name":"b",,]})"),
            R"({"name":"a","size":null} misfit: invalid type: integer `1`, expected a string)");
  EXPECT_EQ(itemwise(R"({"items":[{"name":"a"}, {"name":"b",,]})"),
            "syntax: parse error at line 1, column 37: syntax error while parsing object key - unexpected ','; "
            "expected string literal");
}

TEST(JsonListText, CopiedAsTheTreeWouldBeWritten) {
  const char* values[] = {
      R"( { "a" : [ 1 , -0 , -0.0 , 1.0e3 , 1E-2 , 18446744073709551615 , 18446744073709551616 , -9223372036854775809 ] } )",
      R"({"s":"\u00e9\/\b\f\n\r\t\"\\ \u0001 \ud83d\ude00 ☕","k\u0065y":null,"t":true,"f":false})",
      R"([[],{},[[{}]],"",1e-400,-1e-400,5e-324])",
      "\xEF\xBB\xBF\"after a mark\"",
  };
  for (const char* v : values) {
    JsonCursor in(v, JsonKeys::strict);
    std::string out;
    util::copy_json_value(in, out);
    in.finish();
    EXPECT_EQ(out, util::dump_json(util::parse_json(v))) << v;
    JsonCursor again(v, JsonKeys::strict);
    EXPECT_EQ(again.tree(), util::parse_json(v)) << v;
  }
  // Keys kept last-wins would leave the tree with fewer members than the text has.
  JsonCursor lenient(R"({"a":1,"a":2})", JsonKeys::keep_last);
  std::string out;
  EXPECT_THROW(util::copy_json_value(lenient, out), JsonCursor::Miss);
}

TEST(JsonListText, AReaderThatGivesUpReadsTheItemAgainFromItsMark) {
  JsonCursor in(R"({"items":[{"name":"a","size":"x"},{"name":"b","deep":[{"c":[1]}]}],"after":1})", JsonKeys::strict);
  std::vector<std::string> seen;
  auto rest = util::read_list_items(in, [&](JsonCursor& c) {
    const auto start = c.mark();
    std::string tree = util::dump_json(c.tree());
    c.rewind(start);
    list_sample::Item item;
    try {
      json_codec::text::read(c, item);
      seen.push_back(json_codec::to_text(item));
    } catch (const JsonCursor::Miss&) {
      c.rewind(start);
      c.skip();
      seen.push_back("gave up on " + tree);
    }
  });
  EXPECT_EQ(seen, (std::vector<std::string>{R"(gave up on {"name":"a","size":"x"})", R"({"name":"b","size":null})"}));
  EXPECT_EQ(util::dump_json(rest), R"({"items":[],"after":1})");
}

}  // namespace json_list_text_cases
