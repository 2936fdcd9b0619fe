// Records read straight from text against the tree path: for any input, in
// both key modes, json_codec::read_text gives what parse + from_json give (the
// same value, or a failure with the same message, a syntax error exactly when
// the tree's parse fails), and to_text writes what dump_json(to_json) writes.
#include "util/json_codec.hpp"
#include "util/json_reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_sample {

enum class Mode { fast, slow };
TW_JSON_ENUM(Mode, (fast), (slow, "Slow"))

struct Port {
  std::optional<std::string> IP;
  std::uint16_t PrivatePort = 0;
  std::optional<std::int64_t> PublicPort;
  std::optional<std::string> Type;
};
TW_JSON_RECORD_SKIP_ABSENT(Port, (IP), (PrivatePort), (PublicPort), (Type))

struct Entry {
  std::optional<std::string> Id;
  std::optional<std::vector<std::string>> Names;
  std::optional<std::vector<Port>> Ports;
  std::optional<std::map<std::string, std::string>> Labels;
  std::optional<double> Ratio;
  std::optional<bool> Flag;
  std::optional<util::Json> Raw;
  json_codec::Defaulted<Mode> Speed{Mode::slow};
  std::optional<std::tuple<std::string, std::int32_t>> Pair;
};
TW_JSON_RECORD_SKIP_ABSENT(Entry, (Id), (Names), (Ports), (Labels), (Ratio), (Flag), (Raw), (Speed), (Pair))

}  // namespace fuzz_sample

namespace {

struct Outcome {
  bool ok = false;
  bool syntax = false;
  std::string text;  // the value written, or the message
  bool operator==(const Outcome&) const = default;
};

template <class T>
Outcome through_tree(std::string_view text, util::JsonKeys keys) {
  util::Json tree;
  try {
    tree = keys == util::JsonKeys::strict ? util::parse_json(text) : util::parse_json_keeping_last(text);
  } catch (const util::JsonError& e) {
    return {false, true, e.what()};
  }
  try {
    return {true, false, util::dump_json(json_codec::to_json(json_codec::from_json<T>(tree)))};
  } catch (const util::JsonError& e) {
    return {false, false, e.what()};
  }
}

template <class T>
Outcome through_text(std::string_view text, util::JsonKeys keys) {
  T value;
  try {
    value = json_codec::read_text<T>(text, keys);
  } catch (const util::JsonSyntaxError& e) {
    return {false, true, e.what()};
  } catch (const util::JsonError& e) {
    return {false, false, e.what()};
  }
  std::string written = json_codec::to_text(value);
  if (written != util::dump_json(json_codec::to_json(value))) std::abort();
  return {true, false, written};
}

template <class T>
void same(std::string_view text) {
  for (auto keys : {util::JsonKeys::strict, util::JsonKeys::keep_last})
    if (!(through_text<T>(text, keys) == through_tree<T>(text, keys))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  same<std::vector<fuzz_sample::Entry>>(text);
  same<fuzz_sample::Entry>(text);
  same<util::Json>(text);
  same<std::map<std::string, std::vector<std::int8_t>>>(text);
  same<std::vector<float>>(text);
  return 0;
}
