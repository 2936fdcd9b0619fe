// The YAML reader and writer: what plain scalars mean, what the reader
// refuses, the writer's layout and quoting, and that what it writes reads back.
#include "kube/yaml.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace yaml_cases {

using util::Json;

// Equal values whatever the order of their members.
std::string sorted(const Json& v) { return util::dump_json_sorted(v); }
// Equal values, members in any order and numbers by value (an integer past
// the signed 64-bit range reads back as a double).
bool same(const Json& a, const Json& b) { return util::parse_json(sorted(a)) == util::parse_json(sorted(b)); }

// Only YamlError is turned into text; an exception of another type leaves this function and fails
// the calling test. The parsed value is dropped, since callers look only at the message.
std::string error_of(std::string_view text) {
  try {
    kube::read_yaml_document(text);
  } catch (const kube::YamlError& e) {
    return e.what();
  }
  // None of the expected messages occurs in this marker, so a text that is wrongly accepted fails
  // its case and shows up in the output as accepted.
  return "(no error)";
}

// Results are compared as JSON text, so a number and a string with the same digits stay apart:
// 8080 against "8080". Edges covered include octal (0755 is 7*64 + 5*8 + 5 = 493), 08, which has
// no octal reading and gives 8, and integers beyond the signed 64-bit range, which become doubles.
// Too large an exponent (1e999) leaves a string, while too small a one (1e-999) gives 0.
TEST(YamlRead, PlainScalarsResolveAsKubectlReadsThem) {
  struct Case {
    const char* yaml;  // the value of the key v
    const char* json;
  } cases[] = {
      {"8080", "8080"},
      {"\"8080\"", "\"8080\""},
      {"yes", "true"},
      {"Yes", "true"},
      {"YES", "true"},
      {"y", "true"},
      {"On", "true"},
      {"no", "false"},
      {"OFF", "false"},
      {"N", "false"},
      {"yEs", "\"yEs\""},
      {"~", "null"},
      {"null", "null"},
      {"", "null"},
      {"0755", "493"},
      {"-0755", "-493"},
      {"0o17", "15"},
      {"0x1F", "31"},
      {"-0x1F", "-31"},
      {"0b101", "5"},
      {"1_000", "1000"},
      {"08", "8"},
      {"1e3", "1000"},
      {"1.20", "1.2"},
      {".5", "0.5"},
      {"+.5", "0.5"},
      {"-1.5e-3", "-0.0015"},
      {"1.", "1"},
      {"12:30", "\"12:30\""},
      {"2024-01-02", "\"2024-01-02\""},
      {"2024-01-02T03:04:05Z", "\"2024-01-02T03:04:05Z\""},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "9.223372036854776e+18"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"1e999", "\"1e999\""},
      {"1e-999", "0"},
      {"0x", "\"0x\""},
      {"0b12", "\"0b12\""},
      {"-x", "\"-x\""},
      {"._5", "\"._5\""},
      {"<<", "\"<<\""},
      {"'yes'", "\"yes\""},
      {"!!str 8080", "\"8080\""},
      {"!!int \"12\"", "12"},
      {"!!float 1", "1"},
      {"!!bool on", "true"},
      {"! 12", "\"12\""},
      {"!local 12", "\"12\""},
      {"!!binary aGk=", "\"hi\""},
      {"|\n  a\n  b\n", "\"a\\nb\\n\""},
      {">-\n  a\n  b\n", "\"a b\""},
      {"a\n  b", "\"a b\""},
  };
  for (const auto& c : cases) {
    // The text goes right behind the key, so the empty case becomes a key without a value, and
    // later lines of the block and folded cases must be indented to still belong to v.
    auto doc = kube::read_yaml_document(std::string("v: ") + c.yaml);
    EXPECT_EQ(util::dump_json(doc["v"]), c.json) << c.yaml;
  }
}

// A plain key is resolved like a value first and only then turned into text, so yes becomes "true"
// and 0x10 becomes "16". Quoting skips that step, and a quoted << is an ordinary key, not a merge.
// In the alias case the space before the colon keeps the colon out of the alias name.
TEST(YamlRead, KeysBecomeTexts) {
  struct Case {
    const char* yaml;
    const char* json;
  } cases[] = {
      {"yes: 1", R"({"true":1})"},
      {"1: a", R"({"1":"a"})"},
      {"0x10: a", R"({"16":"a"})"},
      {"1.5: a", R"({"1.5":"a"})"},
      {"1e6: a", R"({"1e+06":"a"})"},
      {"'1': a", R"({"1":"a"})"},
      {"a: &k x\n*k : w", R"({"a":"x","x":"w"})"},
      {"\"<<\": a", R"({"<<":"a"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::dump_json(kube::read_yaml_document(c.yaml)), c.json) << c.yaml;
}

TEST(YamlRead, AnchorsAndMergeKeys) {
  auto doc = kube::read_yaml_document(
      "base: &b {a: 1, b: 2}\n"
      "other: &o {c: 3, a: 9}\n"
      "one: {<<: *b, b: 5}\n"
      "two:\n  <<: [*b, *o]\n  d: 4\n"
      "list: &l [x, z]\n"
      "copy: *l\n");
  // The mapping's own b: 5 beats the merged b: 2 even though the merge is written before it; only
  // a is taken from the base.
  EXPECT_EQ(doc["one"], Json::parse(R"({"b":5,"a":1})"));
  // The mapping's own keys first, then the first merged mapping over later ones.
  EXPECT_EQ(doc["two"], Json::parse(R"({"d":4,"a":1,"b":2,"c":3})"));
  EXPECT_EQ(doc["copy"], Json::parse(R"(["x","z"])"));
}

// A document that is empty or null counts as absent, so the empty part after the last --- in "a:
// 1\n---\n" is no second document.
TEST(YamlRead, DocumentsCounted) {
  struct Case {
    const char* yaml;
    bool present;
  } cases[] = {
      {"", false},
      {"# only a comment\n", false},
      {"---\n", false},
      {"--- ~\n", false},
      {"---\na: 1\n", true},
      {"a: 1\n---\n", true},
      {"---\n---\na: 1\n...\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(kube::read_yaml(c.yaml).has_value(), c.present) << c.yaml;
  // Where read_yaml gives back an empty result, read_yaml_document throws.
  EXPECT_EQ(error_of(""), "yaml: the text holds no document");
  EXPECT_EQ(error_of("a: 1\n---\nb: 2\n"), "yaml: line 2, column 1: the text holds more than one document");
}

TEST(YamlRead, RefusesWhatCannotBeOneJsonValue) {
  // Each following anchor lists the previous one ten times, so the count of x grows tenfold per
  // line: 10 in a, 100 in b, 100000 in e and a billion in i. The limit must stop this during
  // expansion, since the text itself is tiny.
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // For c = 'b' this appends "b: &b [*a, *a, ...]" with ten aliases. The casts are needed because
  // c - 1 is an int, which cannot be appended to a string.
  for (char c = 'b'; c <= 'i'; ++c)
    laughs += std::string(1, c) + ": &" + c + " [*" + static_cast<char>(c - 1) + ", *" + static_cast<char>(c - 1) +
              ", *" + static_cast<char>(c - 1) + ", *" + static_cast<char>(c - 1) + ", *" +
              static_cast<char>(c - 1) + ", *" + static_cast<char>(c - 1) + ", *" + static_cast<char>(c - 1) +
              ", *" + static_cast<char>(c - 1) + ", *" + static_cast<char>(c - 1) + ", *" +
              static_cast<char>(c - 1) + "]\n";
  std::string deep = std::string(300, '[') + std::string(300, ']');
  // Neither part passes 256 levels as written, but with the alias expanded b nests 100 + 200 = 300
  // deep. The depth has to be counted on the resulting value, not on the brackets in the text.
  std::string deep_by_alias = "a: &a " + std::string(200, '[') + std::string(200, ']') + "\nb: " +
                              std::string(100, '[') + "*a" + std::string(100, ']') + "\n";
  struct Case {
    std::string yaml;
    // A fragment that may occur anywhere in the message; cases that include "line" and "column"
    // also pin the reported position.
    std::string message;
  } cases[] = {
      {"a: 1\na: 2\n", "yaml: line 2, column 1: key \"a\" already set in map"},
      {"yes: 1\ntrue: 2\n", "key \"true\" already set in map"},
      {"a: [1\n", "yaml: line 2, column 1: did not find expected ',' or ']'"},
      {"a: 1\n\xff\n", "yaml: line 2: invalid UTF-8"},
      {laughs, "aliases expand to more than 100000 nodes beyond the text's own"},
      {deep, "the value nests deeper than 256 levels"},
      {deep_by_alias, "the value nests deeper than 256 levels"},
      {"a: *x\n", "unknown anchor 'x' referenced"},
      {"a: &a [*a]\n", "anchor 'a' value contains itself"},
      {"v: .inf\n", "yaml: line 1, column 4: .inf is no number JSON can hold"},
      {"v: .NaN\n", ".NaN is no number JSON can hold"},
      {"v: !!int abc\n", "cannot decode `abc` as a !!int"},
      {"v: !!binary '#'\n", "not base64"},
      {"~: a\n", "invalid map key: null"},
      {"[a]: b\n", "a mapping key must be a scalar"},
      {"a: {<<: 1}\n", "map merge requires map or sequence of maps as the value"},
      {"a: b: c\n", "mapping values are not allowed in this context"},
  };
  for (const auto& c : cases) {
    auto message = error_of(c.yaml);
    // The input is cut to 60 characters because the generated cases would flood the failure
    // output.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.yaml.substr(0, 60) << "\n  got: " << message;
  }
}

TEST(YamlWrite, LayoutAndQuoting) {
  // Members are given out of alphabetical order at several levels, so the expected text also shows
  // that the writer sorts keys in nested mappings.
  auto object = Json::parse(R"({
    "metadata": {"name": "x", "labels": {"b": "2", "a": "yes"}},
    "kind": "ConfigMap",
    "apiVersion": "v1",
    "data": {"a": "8080", "b": "true", "c": "yes", "d": "0755", "e": "1e3", "f": "", "g": "~", "h": "a\nb\n"},
    "spec": {"ports": [{"port": 80, "name": "http"}, {"port": 1.5}], "nested": [["a", "b"], []], "empty": {},
             "none": null, "flag": false}
  })");
  // Sequence items start at the same indent as their key, and a nested sequence opens on its
  // parent's dash line. Strings that would read back as another type are quoted, while real
  // booleans, numbers and null stay plain.
  EXPECT_EQ(kube::write_yaml(object),
            "apiVersion: v1\n"
            "data:\n"
            "  a: \"8080\"\n"
            "  b: \"true\"\n"
            "  c: \"yes\"\n"
            "  d: \"0755\"\n"
            "  e: \"1e3\"\n"
            "  f: \"\"\n"
            "  g: \"~\"\n"
            "  h: |\n"
            "    a\n"
            "    b\n"
            "kind: ConfigMap\n"
            "metadata:\n"
            "  labels:\n"
            "    a: \"yes\"\n"
            "    b: \"2\"\n"
            "  name: x\n"
            "spec:\n"
            "  empty: {}\n"
            "  flag: false\n"
            "  nested:\n"
            "  - - a\n"
            "    - b\n"
            "  - []\n"
            "  none: null\n"
            "  ports:\n"
            "  - name: http\n"
            "    port: 80\n"
            "  - port: 1.5\n");
  EXPECT_EQ(kube::write_yaml(Json::object()), "{}\n");
  EXPECT_EQ(kube::write_yaml(Json::array()), "[]\n");
  // Keys follow the same quoting rule as values, as an unquoted yes would read back as the key
  // "true".
  EXPECT_EQ(kube::write_yaml(Json::parse(R"({"yes": {"on": 1}})")), "\"yes\":\n  \"on\": 1\n");
}

TEST(YamlWrite, TextsPlainOnlyWhereNoReaderTakesThemForAnythingElse) {
  // The list goes further than this reader needs: 12:30 and 2024-01-02 are strings to it even when
  // plain, yet must be quoted for readers that see a number or a date.
  const char* quoted[] = {"true", "8080", "yes", "0755", "1e3", "on", "0x1F", ".inf", "-.Inf", ".NaN", "12:30",
                          "190:20:30.15", "1.20", "1.2.3", "", "~", "null", "NULL", "y", "N", "<<", "=", "- a",
                          "-", "a: b", "a #b", "#a", "&a", "*a", "!a", "|", ">", "'", "\"", "%a", "@a", "`a",
                          " a", "a ", "a:", "---", "...", "? a", ": a", "{a", "[a", ",a", "2024-01-02",
                          "2001-12-14 21:59:43.10 -5", "1_000", "+1", "-1", ".5", "0o17", "0b101", "tab\there",
                          "cr\r", "nul\x01", "del\x7f", "nel\xc2\x85", "ls\xe2\x80\xa8", "bom\xef\xbb\xbf"};
  for (const char* s : quoted) {
    auto text = kube::write_yaml(Json{{"k", s}});
    // Only the opening quote is checked, so the form of the escapes is left open here.
    EXPECT_EQ(text.substr(0, 4), "k: \"") << s << "\n" << text;
  }
  // Near misses of the quoted list: "-abc" against "- a", "a:b" against "a: b", "a#b" against "a
  // #b", and 0xZZ, which has no hex digits.
  const char* plain[] = {"nginx:1.25", "v1", "a b", "http://x:80/y", "-abc", "caf\xc3\xa9", "a,b", "a[1]",
                         "yess", "0xZZ", "a:b", "a#b", "ConfigMap", "/var/lib"};
  for (const char* s : plain) EXPECT_EQ(kube::write_yaml(Json{{"k", s}}), std::string("k: ") + s + "\n") << s;
}

TEST(YamlWrite, WhatItWritesReadsBackEqual) {
  // Leading blanks and the number of trailing line breaks vary because a block scalar needs
  // indentation and chomping marks to keep them.
  const char* texts[] = {"a\nb", "a\nb\n", "a\nb\n\n", "a\nb\n\n\n", "\na", "\n\na\n", "  a\nb", "\n  a\n",
                         "a\n  ", "a\n   \nb", "a\r\nb", "\n", "\n\n", "a\tb\nc", "\tx\ny", "x\xe2\x80\xa8y\nz",
                         "\xc2\x85\n", "# not a comment\n", "- x\n- y\n", "---\n...\n", "key: value\n",
                         "  \n  \n", "a  \nb  ", "\"q\"\n'q'\n", "\\\\n\n", "caf\xc3\xa9\n\xe2\x9c\x93", "a\x1b[0m\n"};
  Json values = Json::array();
  for (const char* t : texts) values.push_back(t);
  // The same texts appear as list items, deeper list items and, through the loop below, mapping
  // values, so blocks are tested at several indents.
  Json doc = {{"map", Json::object()}, {"list", values}, {"nested", {{"deeper", values}}}};
  for (std::size_t i = 0; i < values.size(); ++i) doc["map"]["k" + std::to_string(i)] = values[i];
  // 18446744073709551615 reads back as a double, which is why the whole document is compared with
  // same() and not with ==.
  doc["numbers"] = Json::parse(R"([1.5, 1e20, 1e-7, 1.7976931348623157e308, 5e-324, 18446744073709551615,
                                   -9223372036854775808, 0, true, null])");
  // YAML limits a key written as "key: value" to 1024 characters, so the 1500-character key needs
  // the explicit "? " form checked below.
  doc["keys"] = {{std::string(1500, 'k'), "long"}, {"multi\nline", 1}, {"yes", 2}, {"", 3}, {"- a", 4}};
  doc["top"] = std::string(1200, 'x') + "\n";
  auto text = kube::write_yaml(doc);
  EXPECT_TRUE(same(kube::read_yaml_document(text), doc)) << text.substr(0, 2000);
  // "a\nb" has no final line break, so its block must carry the strip mark "|-"; a bare "|" would
  // add one on reading.
  EXPECT_NE(text.find("  - |-\n    a\n    b\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  ? " + std::string(1500, 'k') + "\n  : long\n"), std::string::npos);
  // Scalars and sequences at the top level as well.
  for (const Json& v : values) EXPECT_EQ(kube::read_yaml_document(kube::write_yaml(v)), v) << v.dump();
  EXPECT_EQ(kube::read_yaml_document(kube::write_yaml(values)), values);
}

// The texts keep a decimal point because some readers take 1e+20 for a string, and 100 without its
// .0 would come back as an integer.
TEST(YamlWrite, FloatsKeepTheirTypeForEveryReader) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.5"}, {1e20, "1.0e+20"}, {1e-7, "1.0e-07"}, {-2.5e-300, "-2.5e-300"}, {100.0, "100.0"},
      {std::numeric_limits<double>::infinity(), ".inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(kube::write_yaml(Json{{"f", c.value}}), std::string("f: ") + c.text + "\n");
}

}  // namespace yaml_cases
