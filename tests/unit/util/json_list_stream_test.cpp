// A list read as its text arrives: the items handed on one by one, whatever the
// pieces, and the rest read by the strict reader.
#include "util/json_list_stream.hpp"

#include <gtest/gtest.h>

namespace json_list_stream_cases {

struct Read {
  std::vector<std::string> items;
  std::string rest;
};

// The text fed whole, and fed in pieces of `piece` bytes.
Read read(std::string_view text, std::size_t piece) {
  Read out;
  util::JsonListStream stream([&out](std::string_view item) { out.items.emplace_back(item); });
  for (std::size_t at = 0; at < text.size(); at += piece) stream.feed(text.substr(at, piece));
  out.rest = util::dump_json(stream.finish());
  return out;
}

TEST(JsonListStream, ItemsOneByOneWhateverThePieces) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
    std::string rest;
  } cases[] = {
      {R"({"kind":"PodList","metadata":{"resourceVersion":"5"},"items":[{"a":"x]}\"y,"},{"b":[1,{"c":2}]}, "s" , 3 ,null,[]]})",
       {R"({"a":"x]}\"y,"})", R"({"b":[1,{"c":2}]})", R"("s")", "3", "null", "[]"},
       R"({"kind":"PodList","metadata":{"resourceVersion":"5"},"items":[]})"},
      {"{ \"items\" :\n [ {} ,\t{ } ] }", {"{}", "{ }"}, R"({"items":[]})"},
      {R"({"items":[]})", {}, R"({"items":[]})"},
      {R"({"items":null,"kind":"List"})", {}, R"({"items":null,"kind":"List"})"},
      // Only the top object's member is the list; a key written with escapes stays in the rest.
      {R"({"metadata":{"items":[1]},"items":[2],"spec":{"x":"items"}})", {"2"}, R"({"metadata":{"items":[1]},"items":[],"spec":{"x":"items"}})"},
      {R"({"\u0069tems":[1]})", {}, R"({"items":[1]})"},
      {R"([{"items":[1]}])", {}, R"([{"items":[1]}])"},
      {"{\"items\":[\"caf\xc3\xa9 \\u2615\"]}", {"\"caf\xc3\xa9 \\u2615\""}, R"({"items":[]})"},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {c.text.size(), std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
      auto got = read(c.text, piece);
      EXPECT_EQ(got.items, c.items) << c.text << " in pieces of " << piece;
      EXPECT_EQ(got.rest, c.rest) << c.text << " in pieces of " << piece;
    }
}

TEST(JsonListStream, ABrokenListFails) {
  const char* cases[] = {
      R"({"items":[1,]})",       // an empty item
      R"({"items":[,1]})",       // an empty item
      R"({"items":[1}})",        // a bracket that closes the wrong thing
      R"({"items":[1]}})",       // one that closes nothing
      R"({"items":[1])",         // the text stops
      R"({"items":[{"a":"b)",    // within an item
      R"({"items":[1]} x)",      // text after the end
      R"({"items":[1],"items":[2]})",  // a key given twice
      R"({"items":[1],"kind":)",
      "",
  };
  for (const char* text : cases)
    for (std::size_t piece : {std::strlen(text) + 1, std::size_t{1}})
      EXPECT_THROW(read(text, piece), util::JsonSyntaxError) << text << " in pieces of " << piece;
}

TEST(JsonListStream, TheReadersExceptionEndsTheRead) {
  int seen = 0;
  util::JsonListStream stream([&seen](std::string_view) {
    if (++seen == 2) throw std::runtime_error("does not fit");
  });
  EXPECT_THROW(stream.feed(R"({"items":[1,2,3]})"), std::runtime_error);
  EXPECT_EQ(seen, 2);
}

}  // namespace json_list_stream_cases
