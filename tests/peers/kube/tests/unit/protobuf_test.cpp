// Protobuf request bodies read into the JSON the server handles, from bytes written here
// field by field as the API's generated code writes them.
#include <gtest/gtest.h>

#include "dockerd.hpp"
#include "protobuf_body.hpp"

namespace kube {
namespace protobuf_cases {

// The wire format, written: enough to spell out a message in a test.
std::string varint(std::uint64_t v) {
  std::string out;
  // The loop tests at the end so that 0 still writes one byte; an empty varint would leave a tag
  // with no value after it.
  do {
    unsigned char b = v & 0x7f;
    v >>= 7;
    // v has already been shifted, so it tells whether more bytes follow, and the high bit says so
    // to the reader. The low seven bits go first: 300 is written as 0xac, then 0x02.
    out += static_cast<char>(v ? b | 0x80 : b);
  } while (v);
  return out;
}
// The tag is the field number shifted left by three, with wire type 0 in the low bits: num(2, 5)
// is the bytes 0x10 0x05.
std::string num(int field, std::uint64_t v) { return varint(static_cast<std::uint64_t>(field) << 3) + varint(v); }
// Wire type 2, a length and then that many bytes. Strings, nested messages and packed numbers
// share this form, which is why messages are built below by nesting calls: bytes(1, "v1") is 0x0a
// 0x02 and the two letters.
std::string bytes(int field, const std::string& v) { return varint((static_cast<std::uint64_t>(field) << 3) | 2) + varint(v.size()) + v; }
// A map is a repeated field of small messages, key in field 1 and value in field 2, so a map with
// two keys takes two calls with the same field number.
std::string entry(int field, const std::string& k, const std::string& v) { return bytes(field, bytes(1, k) + bytes(2, v)); }
std::string body(const std::string& api_version, const std::string& kind, const std::string& raw) {
  // The length 4 is given because the magic ends in a zero byte, which a plain C string would
  // lose. Version and kind travel in the envelope's field 1, apart from the object itself in field
  // 2.
  return std::string("k8s\0", 4) + bytes(1, bytes(1, api_version) + bytes(2, kind)) + bytes(2, raw) + bytes(3, "") +
         bytes(4, "");
}
// ObjectMeta as the generated code writes it: every plain field, empty ones too.
std::string meta(const std::string& name, const std::string& ns) {
  return bytes(1, name) + bytes(2, "") + bytes(3, ns) + bytes(4, "") + bytes(5, "") + bytes(6, "") + num(7, 0) +
         bytes(8, "");
}

json decoded(const std::string& b) {
  json out;
  Reply refusal;
  // A function that returns a value cannot use ASSERT, so after a refusal the test goes on with an
  // empty document and its own checks fail as well.
  EXPECT_TRUE(protobuf_to_json(b, out, refusal)) << refusal.body;
  return out;
}

TEST(ProtobufBody, AConfigMapKeepsItsDataAndLeavesOutWhatJsonWouldLeaveOut) {
  // The empty value of b must survive, since a key in a map counts even when its value is empty,
  // and immutable must stay false because it was written. The empty strings and zero from meta()
  // must vanish. The two bytes 00 ff come out as base64, AP8=.
  std::string raw = bytes(1, meta("conf", "ns")) + entry(2, "a", "1") + entry(2, "b", "") +
                    entry(3, "bin", std::string("\x00\xff", 2)) + num(4, 0);
  EXPECT_EQ(decoded(body("v1", "ConfigMap", raw)), json::parse(R"({"apiVersion":"v1","kind":"ConfigMap",
      "metadata":{"name":"conf","namespace":"ns"},"data":{"a":"1","b":""},"binaryData":{"bin":"AP8="},
      "immutable":false})"));
}

TEST(ProtobufBody, PointerFieldsKeepTheirZeroAndSpecialMessagesTheirJsonForm) {
  // Each limit is a small message with its type in field 1: type 1 takes the text in field 3, so
  // 25% stays a string, and type 0 takes the number in field 2, so maxSurge is the number 1.
  std::string strategy = bytes(1, "RollingUpdate") + bytes(2, bytes(1, num(1, 1) + bytes(3, "25%")) + bytes(2, num(1, 0) + num(2, 1)));
  // Field 3 appears twice and becomes the list ["sleep","1"]. In the port, the empty name, the
  // zero host port and the empty last field are written but must not appear in the JSON.
  std::string container = bytes(1, "web") + bytes(2, "img:1") + bytes(3, "sleep") + bytes(3, "1") +
                          bytes(6, bytes(1, "") + num(2, 0) + num(3, 80) + bytes(4, "TCP") + bytes(5, "")) + num(16, 0);
  std::string pod_spec = bytes(2, container) + bytes(3, "Always") + num(4, 0);
  // Two zeros with different fates: field 1 is replicas, a pointer, and stays as 0, while field 5
  // is minReadySeconds, a plain number, and is left out.
  std::string spec = num(1, 0) + bytes(3, bytes(1, meta("", "")) + bytes(2, pod_spec)) + bytes(4, strategy) + num(5, 0);
  // A time is sent as a message of seconds and nanoseconds, and must come out as the timestamp
  // text checked below.
  std::string md = bytes(1, "web") + bytes(8, num(1, 1767225600) + num(2, 0));
  auto d = decoded(body("apps/v1", "Deployment", bytes(1, md) + bytes(2, spec)));
  EXPECT_EQ(d["metadata"], json::parse(R"({"name":"web","creationTimestamp":"2026-01-01T00:00:00Z"})"));
  EXPECT_EQ(d["spec"]["replicas"], 0) << "replicas is a pointer: 0 was asked for";
  EXPECT_FALSE(d["spec"].contains("minReadySeconds"));
  EXPECT_EQ(d["spec"]["strategy"], json::parse(R"({"type":"RollingUpdate","rollingUpdate":{"maxUnavailable":"25%","maxSurge":1}})"));
  EXPECT_EQ(d["spec"]["template"]["spec"],
            json::parse(R"({"containers":[{"name":"web","image":"img:1","command":["sleep","1"],
                           "ports":[{"containerPort":80,"protocol":"TCP"}]}],"restartPolicy":"Always",
                           "terminationGracePeriodSeconds":0})"));
}

TEST(ProtobufBody, EmbeddedMessagesJoinTheirParentAndPackedNumbersAreRead) {
  // The name sits one message deeper on the wire than in JSON, where it must stand beside key.
  std::string key_ref = bytes(1, bytes(1, "conf")) + bytes(2, "k");  // ConfigMapKeySelector{LocalObjectReference{name}, key}
  std::string env = bytes(1, "A") + bytes(2, "") + bytes(3, bytes(3, key_ref));
  // Packed numbers share one tag and one length: the varints 10 and 20 stand back to back and must
  // give [10,20].
  std::string security = bytes(4, varint(10) + varint(20));  // supplementalGroups, packed
  std::string pod_spec = bytes(2, bytes(1, "c") + bytes(7, env)) + bytes(14, security);
  auto p = decoded(body("v1", "Pod", bytes(1, meta("p", "ns")) + bytes(2, pod_spec)));
  EXPECT_EQ(p["spec"]["containers"][0]["env"][0],
            json::parse(R"({"name":"A","valueFrom":{"configMapKeyRef":{"name":"conf","key":"k"}}})"));
  EXPECT_EQ(p["spec"]["securityContext"]["supplementalGroups"], json::parse("[10,20]"));
}

struct Refused {
  const char* what;
  // A std::string and not a char pointer, because the bodies contain zero bytes.
  std::string bytes;
  int status;
  const char* message;  // the start of the Status message
};

inline void PrintTo(const Refused& c, std::ostream* os) { *os << c.what; }

class ProtobufRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(ProtobufRefusal, SaysWhy) {
  json out;
  Reply refusal;
  // ASSERT, because the refusal's body is parsed below and only a refused request has one to
  // parse.
  ASSERT_FALSE(protobuf_to_json(GetParam().bytes, out, refusal)) << GetParam().what;
  EXPECT_EQ(refusal.status, GetParam().status) << GetParam().what;
  auto st = json::parse(refusal.body);
  // rfind at position 0 tests for a prefix, so the rest of the message may change freely.
  EXPECT_EQ(st["message"].get<std::string>().rfind(GetParam().message, 0), 0u) << GetParam().what << ": " << st["message"];
}

// Bytes that break the format answer 400; well-formed bytes that the tables or the decoder do not
// cover answer 415. The case cut short announces nine bytes for its first field, but the string
// ends after three of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProtobufRefusal,
    ::testing::Values(
        Refused{"no magic", "{\"kind\":\"ConfigMap\"}", 400, "provided data does not appear to be a protobuf message"},
        Refused{"cut short", std::string("k8s\0\x0a\x09\x0a\x02v1", 9), 400, "unexpected EOF"},
        Refused{"a number where a name goes", body("v1", "ConfigMap", bytes(1, num(1, 5))), 400,
                "proto: wrong wireType = 0 for field name"},
        Refused{"a name that is not UTF-8", body("v1", "ConfigMap", bytes(1, bytes(1, "\xff"))), 400,
                "proto: field .metadata.name holds a string that is not UTF-8"},
        Refused{"a field the tables do not know", body("v1", "ConfigMap", num(9, 1)), 415, "field 9 of ConfigMap"},
        Refused{"a kind the tables do not know", body("v1", "Node", ""), 415, "the body of the request was in an unknown format"},
        Refused{"an encoded envelope", std::string("k8s\0", 4) + bytes(1, bytes(2, "ConfigMap")) + bytes(3, "gzip"), 415,
                "a protobuf body with a content encoding"}),
    [](const auto& info) {
      std::string n;
      for (char c : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return n;
    });

TEST(Demux, FramesComeWholeHoweverTheBytesArrive) {
  // A frame is one byte for the stream, three zero bytes, a four-byte big-endian length and the
  // payload, hence the sizes 11 (8 + 3) and 12 (8 + 4). The second literal is split before err
  // because e is a hex digit and would be read as part of \x04.
  std::string frames = std::string("\x01\0\0\0\0\0\0\x03out", 11) + std::string("\x02\0\0\0\0\0\0\x04" "err\n", 12);
  Demux d;
  std::vector<std::pair<int, std::string>> got;
  for (char c : frames) {  // one byte at a time
    // The view points at the loop variable, so feed has to keep the byte before it returns. next()
    // must give nothing until a whole frame is there.
    d.feed(std::string_view(&c, 1));
    while (auto f = d.next()) got.push_back(*f);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], std::make_pair(1, std::string("out")));
  EXPECT_EQ(got[1], std::make_pair(2, std::string("err\n")));
}

}  // namespace protobuf_cases
}  // namespace kube
