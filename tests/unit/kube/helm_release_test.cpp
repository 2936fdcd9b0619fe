// Helm's release records decoded from hand-made payloads, and the texts the
// release views derive from them.
#include "kube/helm_release.hpp"
#include "services/parallel_gzip.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>

namespace helm_release_cases {

using kube::decode_helm_release;
using util::Json;

// The callback holds a reference to out and appends compressed pieces to it as they arrive, so out
// must outlive the compressor. finish() has to run before the return: until the stream is
// finished, the text ends without the gzip trailer that the decoder checks.
std::string gzip(std::string_view text) {
  std::string out;
  services::ParallelGzip z([&](std::string_view piece) { out.append(piece); }, 1);
  z.write(text);
  z.finish();
  return out;
}

// Builds a payload in the order the decoder undoes: JSON, then gzip, then one layer of base64. The
// cases that damage an inner stage call gzip() and util::base64_encode() themselves, because they
// must change the bytes between the two steps.
std::string record(std::string_view json) { return util::base64_encode(gzip(json)); }

// The config keys are deliberately out of order (b before a, d before c), so the values text below
// shows sorting at both levels. The "extra" key belongs to no field the test reads and must not
// make decoding fail.
const char* const kRelease = R"({"name":"web","namespace":"prod","version":3,
  "info":{"status":"deployed","last_deployed":"2024-05-01T10:11:12.5+02:00","notes":"hi","description":"Upgrade complete"},
  "chart":{"metadata":{"name":"web","version":"0.1.0","appVersion":"1.25.0"}},
  "config":{"b":1,"a":{"d":2,"c":3}},"manifest":"---\nkind: Service\n","extra":[1,2]})";

TEST(HelmReleaseRecord, DecodesWhatHelmWrites) {
  auto r = decode_helm_release(record(kRelease));
  ASSERT_TRUE(r);
  auto info = kube::to_helm_release_info(*r);
  EXPECT_EQ(json_codec::to_json(info),
            Json::parse(R"({"name":"web","namespace":"prod","revision":3,"status":"deployed","chart":"web-0.1.0",
                        "chartName":"web","chartVersion":"0.1.0","appVersion":"1.25.0","updated":"2024-05-01T10:11:12.5+02:00"})"));
  auto detail = kube::to_helm_release_detail(*r);
  EXPECT_EQ(detail.notes, "hi");
  EXPECT_EQ(detail.manifest, "---\nkind: Service\n");
  // Keys come out sorted at each level whatever their order in the record: a before b, and inside
  // a, c before d.
  EXPECT_EQ(detail.values, "a:\n  c: 3\n  d: 2\nb: 1\n");
  EXPECT_EQ(kube::to_helm_history_entry(*r).description, "Upgrade complete");
}

// Damages one stage at a time, from base64 through gzip and JSON to the types of single fields. A
// refusal is an empty result, not an exception. The version 3000000000 would fit an unsigned
// 32-bit number but exceeds the signed maximum of 2147483647.
TEST(HelmReleaseRecord, RefusesEveryBrokenStage) {
  std::string good = record(R"({"name":"web","version":1})");
  std::string compressed = gzip(R"({"name":"web","version":1})");
  std::string bad_crc = compressed;
  // A gzip stream ends with four bytes of CRC-32 and four bytes of length, so size - 6 falls
  // inside the CRC. XOR with a non-zero value is certain to change the byte, while the compressed
  // data and the length stay intact.
  bad_crc[bad_crc.size() - 6] ^= 0x55;
  // Leading blanks are legal JSON, so the text would parse if it were let through; the limit on
  // the inflated size is what has to refuse it. The blanks alone exceed the bound by one byte.
  std::string bomb = gzip(std::string(kube::kMaxHelmReleaseBytes + 1, ' ') + "{}");
  // If the good record happens to carry no padding, the "padding left off" case drops the last
  // four characters instead. That removes three bytes of the gzip trailer, so the payload is still
  // broken.
  struct Case {
    const char* what;
    std::string payload;
  } cases[] = {
      {"a line break inside the base64", good.substr(0, 8) + "\n" + good.substr(8)},
      {"padding left off", good.substr(0, good.find('=') == std::string::npos ? good.size() - 4 : good.find('='))},
      {"not base64", "!!!!"},
      {"base64 of plain JSON, never compressed", util::base64_encode(R"({"name":"web"})")},
      {"a damaged trailer", util::base64_encode(bad_crc)},
      {"cut short", util::base64_encode(compressed.substr(0, compressed.size() - 3))},
      {"inflates past the bound", util::base64_encode(bomb)},
      {"broken JSON", record(R"({"name":)")},
      {"two documents", record(R"({} {})")},
      {"a key given twice", record(R"({"name":"a","name":"b"})")},
      {"a name that is a number", record(R"({"name":5})")},
      {"a version with a fraction", record(R"({"version":2.5})")},
      {"a version beyond 32 bits", record(R"({"version":3000000000})")},
      {"a manifest that is an object", record(R"({"manifest":{}})")},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_helm_release(c.payload)) << c.what;
  // What stays readable.
  EXPECT_TRUE(decode_helm_release(record("  {\"version\":null}\n")));
}

// Absent, null and oddly typed parts below the top level fall back instead of failing the record.
// A status of 1 becomes the text "1", an appVersion object becomes compact JSON with sorted keys,
// and a chart or info of the wrong type reads as missing. The chart label joins name and version
// with a hyphen only when there is a version: "x" with an empty version stays "x".
TEST(HelmReleaseRecord, MissingFieldsTakeTheirDefaults) {
  struct Case {
    const char* document;
    const char* info;  // the expected HelmReleaseInfo
  } cases[] = {
      {R"({})", R"({"name":"","namespace":"","revision":0,"status":"","chart":"","chartName":"","chartVersion":"","appVersion":"","updated":""})"},
      {R"({"version":null,"chart":{"metadata":{"name":"redis"}}})",
       R"({"name":"","namespace":"","revision":0,"status":"","chart":"redis","chartName":"redis","chartVersion":"","appVersion":"","updated":""})"},
      {R"({"info":{"status":1},"chart":{"metadata":{"name":"x","version":"","appVersion":{"z":1,"a":[true,null]}}}})",
       R"({"name":"","namespace":"","revision":0,"status":"1","chart":"x","chartName":"x","chartVersion":"","appVersion":"{\"a\":[true,null],\"z\":1}","updated":""})"},
      {R"({"chart":"not an object","info":[1]})",
       R"({"name":"","namespace":"","revision":0,"status":"","chart":"","chartName":"","chartVersion":"","appVersion":"","updated":""})"},
  };
  for (const auto& c : cases) {
    auto r = decode_helm_release(record(c.document));
    // A fatal assertion, because the next line dereferences r.
    ASSERT_TRUE(r) << c.document;
    EXPECT_EQ(json_codec::to_json(kube::to_helm_release_info(*r)), Json::parse(c.info)) << c.document;
  }
  // Notes that are present but empty stay an empty string, whereas absent notes are nullopt, as
  // the last check shows. A caller can therefore tell the two apart.
  auto bare = decode_helm_release(record(R"({"info":{"notes":""}})"));
  ASSERT_TRUE(bare);
  auto detail = kube::to_helm_release_detail(*bare);
  EXPECT_EQ(detail.notes, "");
  // A record without config still gives a valid YAML document, an empty map, rather than empty
  // text.
  EXPECT_EQ(detail.values, "{}\n");
  EXPECT_EQ(detail.manifest, "");
  EXPECT_EQ(kube::to_helm_history_entry(*bare).description, std::nullopt);
  EXPECT_EQ(kube::to_helm_release_detail(*decode_helm_release(record("{}"))).notes, std::nullopt);
}

// Values go back to Helm on an upgrade: each must read back as what it was.
TEST(HelmReleaseRecord, ValuesTextKeepsEveryTextAText) {
  // Strings that a YAML reader would take for another type need quotes: a bare 1.20 would come
  // back as the number 1.2, and YAML 1.1 reads yes, on and n as booleans, even when n is a key.
  // Real numbers, booleans and null must stay unquoted for the same reason.
  auto r = decode_helm_release(record(
      R"({"config":{"tag":"1.20","port":"8080","flag":"yes","empty":"","num":1.5,"n":"n","t":true,"nothing":null,
          "plain":"nginx","list":["on","x"],"text":"two\nlines\n"}})"));
  ASSERT_TRUE(r);
  auto yaml = kube::helm_values_yaml(*r);
  for (const char* expected : {"tag: \"1.20\"", "port: \"8080\"", "flag: \"yes\"", "empty: \"\"", "num: 1.5", "\"n\": \"n\"", "nothing: null", "t: true",
                               "plain: nginx", "- \"on\"", "- x"})
    EXPECT_NE(yaml.find(expected), std::string::npos) << expected << " in\n" << yaml;
  // The record lists flag before empty, so this order shows the keys are sorted.
  EXPECT_LT(yaml.find("empty"), yaml.find("flag"));
  EXPECT_EQ(yaml.back(), '\n');
}

// Follows the Kubernetes rule for label values: at most 63 characters, empty allowed, a letter or
// digit at the start, and dots, hyphens and underscores inside. Commas and equals signs are
// refused; both are syntax in a label selector.
TEST(HelmReleaseRecord, LabelValues) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {{"web", true},    {"my-release.v2_x", true}, {"", true},        {"-web", false},
               {"web,x", false}, {"a=b", false},            {"web ", false},   {std::string(64, 'a'), false},
               {std::string(63, 'a'), true}, {"Web", true}};
  for (const auto& c : cases) EXPECT_EQ(kube::valid_label_value(c.text), c.valid) << c.text;
}

}  // namespace helm_release_cases
