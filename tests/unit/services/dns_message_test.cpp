// The responder's answers to crafted datagrams: what gets a reply, with which
// code and records, and what gets none.
#include "services/dns_message.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dns_message_cases {

using Bytes = std::vector<std::uint8_t>;
namespace dns = services::dns;

// Sends hand-built DNS datagrams to the responder and checks the header fields and the bytes that
// come back. Small helpers build names, questions and answer records as wire bytes, and a datagram
// structure puts a twelve-byte header before them. Tests change its counts, flags or body before
// turning it into bytes, so a header can disagree with what follows it. One function then runs the
// responder with a set of known names and splits the output into fields, or gives nothing when
// there was no reply.
void put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// "a.b" → 1 'a' 1 'b' 0
Bytes wire(std::string_view name) {
  Bytes b;
  std::size_t start = 0;
  while (start < name.size()) {
    auto dot = name.find('.', start);
    // The last label has no dot after it; taking the end of the name instead moves start past the
    // end and stops the loop.
    if (dot == std::string_view::npos) dot = name.size();
    // The length is not limited to 63. A label of 64 letters gets the length byte 0x40, which the
    // test of refused datagrams needs.
    b.push_back(static_cast<std::uint8_t>(dot - start));
    b.insert(b.end(), name.begin() + start, name.begin() + dot);
    start = dot + 1;
  }
  b.push_back(0);
  return b;
}

Bytes question(std::string_view name, unsigned qtype = dns::kTypeA) {
  Bytes b = wire(name);
  put16(b, qtype);
  put16(b, dns::kClassIn);
  return b;
}

// The counts are kept apart from the body and are not derived from it, so a test can claim three
// questions and send one.
struct Datagram {
  unsigned id = 0x1234;
  unsigned flags = 0x0100;  // RD
  unsigned qdcount = 1, ancount = 0, nscount = 0, arcount = 0;
  Bytes body;
  // Six fields of two bytes make the header 12 bytes long, so the body starts at offset 12. The
  // name pointers in the tests rely on this.
  Bytes bytes() const {
    Bytes b;
    for (unsigned v : {id, flags, qdcount, ancount, nscount, arcount}) put16(b, v);
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }
};

Datagram query(std::initializer_list<Bytes> questions) {
  Datagram d;
  d.qdcount = static_cast<unsigned>(questions.size());
  for (const auto& q : questions) d.body.insert(d.body.end(), q.begin(), q.end());
  return d;
}

// The owner name is written in full, with no pointer. The two halves 0 and 60 form the 32-bit time
// to live of 60 seconds, followed by the data length 4 and the address 127.0.0.1.
Bytes a_answer(std::string_view owner) {
  Bytes b = wire(owner);
  put16(b, dns::kTypeA);
  put16(b, dns::kClassIn);
  put16(b, 0);
  put16(b, 60);
  put16(b, 4);
  for (unsigned v : {127u, 0u, 0u, 1u}) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

struct Reply {
  unsigned id, flags, qdcount, ancount, nscount, arcount;
  Bytes rest;  // questions and answers
};

std::optional<Reply> answer(const Bytes& datagram, std::string_view suffix = "k8s.local",
                            std::set<std::string> names = {"web.default.k8s.local"}) {
  dns::Message scratch;
  std::string name;
  Bytes out;
  // The set is compared exactly and holds lower-case names, so a query in capitals is answered
  // only if the responder lowers the name before the lookup.
  dns::NameLookup lookup = [&](std::string_view n) { return names.count(std::string(n)) > 0; };
  if (!dns::answer_query(datagram, suffix, lookup, scratch, name, out)) return std::nullopt;
  auto at = [&](std::size_t i) { return (unsigned{out[i]} << 8) | out[i + 1]; };
  // Reading the six fields assumes that a reply has at least 12 bytes, which a successful answer
  // must provide.
  return Reply{at(0), at(2), at(4), at(6), at(8), at(10), Bytes(out.begin() + 12, out.end())};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

constexpr unsigned kNoError = 0x8100;   // QR, RD, NOERROR
constexpr unsigned kNxDomain = 0x8103;  // QR, RD, NXDOMAIN

TEST(DnsAnswer, AnswersEachCraftedQueryAsTheRulesSay) {
  Datagram edns = query({question("web.default.k8s.local")});
  edns.arcount = 1;
  edns.body = concat({edns.body, Bytes{0}, Bytes{0, 41, 0x10, 0, 0, 0, 0x80, 0, 0, 0}});  // OPT, 4096, DO

  // The second question names the first one's name through a pointer to offset 12.
  Datagram compressed = query({question("web.default.k8s.local")});
  // The count is raised by hand, since the second question is appended as raw bytes and not
  // through query().
  compressed.qdcount = 2;
  compressed.body = concat({compressed.body, Bytes{0xC0, 12, 0, 1, 0, 1}});

  Datagram no_rd = query({question("web.default.k8s.local")});
  no_rd.flags = 0;
  Datagram none = query({});

  // The expected rest holds the questions as they were sent, then the answers. The compressed
  // question comes back spelled out, and two questions for the same name give two answers. One
  // known name among two is enough for NOERROR, while a query with no questions gets NXDOMAIN.
  struct Case {
    const char* what;
    Bytes datagram;
    unsigned flags;
    unsigned ancount;
    Bytes rest;
  } cases[] = {
      {"a registered name", query({question("web.default.k8s.local")}).bytes(), kNoError, 1,
       concat({question("web.default.k8s.local"), a_answer("web.default.k8s.local")})},
      {"letter case and a trailing root: asked as sent, answered in lower case",
       query({question("WEB.Default.K8S.local")}).bytes(), kNoError, 1,
       concat({question("WEB.Default.K8S.local"), a_answer("web.default.k8s.local")})},
      {"AAAA of a registered name: no records, no error", query({question("web.default.k8s.local", 28)}).bytes(),
       kNoError, 0, question("web.default.k8s.local", 28)},
      {"ANY of a registered name", query({question("web.default.k8s.local", 255)}).bytes(), kNoError, 0,
       question("web.default.k8s.local", 255)},
      {"an unknown name under the suffix", query({question("other.default.k8s.local")}).bytes(), kNxDomain, 0,
       question("other.default.k8s.local")},
      {"a name outside the suffix", query({question("example.com")}).bytes(), kNxDomain, 0, question("example.com")},
      {"two questions, one known", query({question("web.default.k8s.local"), question("nope.default.k8s.local")}).bytes(),
       kNoError, 1,
       concat({question("web.default.k8s.local"), question("nope.default.k8s.local"), a_answer("web.default.k8s.local")})},
      {"a compressed question", compressed.bytes(), kNoError, 2,
       concat({question("web.default.k8s.local"), question("web.default.k8s.local"), a_answer("web.default.k8s.local"),
               a_answer("web.default.k8s.local")})},
      {"EDNS: read, and no OPT in the reply", edns.bytes(), kNoError, 1,
       concat({question("web.default.k8s.local"), a_answer("web.default.k8s.local")})},
      {"RD clear stays clear", no_rd.bytes(), 0x8000, 1,
       concat({question("web.default.k8s.local"), a_answer("web.default.k8s.local")})},
      {"no questions", none.bytes(), kNxDomain, 0, {}},
  };
  for (const auto& c : cases) {
    auto got = answer(c.datagram);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->id, 0x1234u) << c.what;
    EXPECT_EQ(got->flags, c.flags) << c.what;
    EXPECT_EQ(got->ancount, c.ancount) << c.what;
    // Both counts must be zero, which shows that the OPT record of the EDNS query is not echoed.
    EXPECT_EQ(got->nscount + got->arcount, 0u) << c.what;
    EXPECT_EQ(got->rest, c.rest) << c.what;
  }
}

TEST(DnsAnswer, GivesNoReplyToWhatIsNotAQuery) {
  Datagram response = query({question("web.default.k8s.local")});
  response.flags = 0x8100;
  Datagram status = query({question("web.default.k8s.local")});
  // The opcode sits above bit 11 of the flags, so 2 placed there gives 0x1000, a status request
  // with QR clear.
  status.flags = 2u << 11;
  Datagram loop = query({});
  loop.qdcount = 1;
  // After "web" the pointer leads back to offset 12, where "web" starts, so a reader that follows
  // it would never finish.
  loop.body = Bytes{3, 'w', 'e', 'b', 0xC0, 12, 0, 1, 0, 1};  // points at its own start
  Datagram forward = query({});
  forward.qdcount = 1;
  // Offset 14 is the byte right after the pointer, and a well-formed "web" stands there. The
  // datagram is refused for the direction of the pointer, not for the name it reaches.
  forward.body = Bytes{0xC0, 14, 3, 'w', 'e', 'b', 0, 0, 1, 0, 1};  // points ahead
  Datagram long_label = query({question(std::string(64, 'a') + ".k8s.local")});
  std::string long_name;
  // Each label has the permitted 63 letters, so just the total is wrong: 256 + 11 = 267 bytes,
  // above the limit of 255.
  for (int i = 0; i < 4; ++i) long_name += std::string(63, 'a') + ".";
  long_name += "k8s.local";  // 4 × 64 + 11 wire bytes
  Datagram missing = query({question("web.default.k8s.local")});
  missing.qdcount = 3;
  Datagram cut_record = query({question("web.default.k8s.local")});
  cut_record.arcount = 1;
  // The question itself is complete and known. The broken additional record still costs the whole
  // datagram its reply.
  cut_record.body = concat({cut_record.body, Bytes{0, 0, 41, 0x10, 0, 0, 0, 0, 0, 0, 5, 1}});  // rdata of 5, 1 present
  Datagram extended = query({});
  extended.qdcount = 1;
  // The top two bits of 0x41 are 01, which is neither a plain length (00) nor a pointer (11).
  extended.body = Bytes{0x41, 'a', 0, 0, 1, 0, 1};  // label type 01

  struct Case {
    const char* what;
    Bytes datagram;
  } cases[] = {
      {"garbage", Bytes{0xde, 0xad, 0xbe}},
      {"a header one byte short", Bytes(11, 0)},
      {"QR set", response.bytes()},
      {"OPCODE STATUS", status.bytes()},
      {"a pointer loop", loop.bytes()},
      {"a pointer ahead", forward.bytes()},
      {"a label of 64 bytes", long_label.bytes()},
      {"a name over 255 bytes", query({question(long_name)}).bytes()},
      {"more questions counted than present", missing.bytes()},
      {"a record cut short", cut_record.bytes()},
      {"an extended label type", extended.bytes()},
  };
  for (const auto& c : cases) EXPECT_FALSE(answer(c.datagram)) << c.what;
}

TEST(DnsAnswer, SuffixTestAndNameText) {
  // An empty suffix matches every name, but domains built with it end in "." and never equal one.
  auto empty = answer(query({question("web.default")}).bytes(), "", {"web.default."});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->flags, kNxDomain);
  // A known name outside the suffix is not looked up.
  auto outside = answer(query({question("web.default.k8s.local")}).bytes(), "other.suffix");
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->flags, kNxDomain);

  dns::WireName name;
  // One label holds a dot and the other a backslash and a control byte, which is possible on the
  // wire because labels are counted, not separated.
  Bytes raw = {3, 'A', '.', 'b', 2, '\\', 0x07, 0};
  std::copy(raw.begin(), raw.end(), name.bytes);
  // The size includes the closing zero byte, 8 here.
  name.size = static_cast<std::uint8_t>(raw.size());
  std::string text;
  dns::name_text_lower(name, text);
  // The dot inside the label is escaped so that it cannot be read as a separator, the backslash is
  // doubled and byte 7 becomes a backslash with three digits. The text does not end in a dot.
  EXPECT_EQ(text, "a\\.b.\\\\\\007");
}

}  // namespace dns_message_cases
