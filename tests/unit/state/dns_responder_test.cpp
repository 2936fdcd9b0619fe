// The DNS responder over real loopback sockets: when it runs, where, what it
// answers, and that a configuration it cannot apply changes nothing.
#include "../../peers/engine_test_support.hpp"

#include "dispatch/app_error.hpp"
#include "state/dns_responder.hpp"
#include "util/level_signal.hpp"
#include "util/log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dns_responder_cases {

using engine_test::run;
using Bytes = std::vector<std::uint8_t>;

// A UDP socket of the test thread's own, on 127.0.0.1.
class Udp {
 public:
  // Port 0 lets the system pick a free port, which port() then reports. A failed bind does not
  // throw; it is kept for bound(), because a port already in use is an expected answer in these
  // tests.
  explicit Udp(std::uint16_t port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    timeval limit{10, 0};  // a guard against a hang, never a wait for something to happen
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  // Closing gives the port back, which the probes below rely on.
  ~Udp() { ::close(fd_); }
  bool bound() const { return bound_; }
  std::uint16_t port() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    // The system reports the port in network byte order.
    return ntohs(a.sin_port);
  }
  void send(std::uint16_t port, const Bytes& bytes) const {
    sockaddr_in a = loopback(port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  std::optional<Bytes> receive() const {
    // Larger than any UDP payload, so a reply is never cut short.
    Bytes b(65536);
    auto n = ::recv(fd_, b.data(), b.size(), 0);
    // Covers the 10 second timeout as well as socket errors. An empty datagram is not a failure
    // and gives an empty vector.
    if (n < 0) return std::nullopt;
    b.resize(static_cast<std::size_t>(n));
    return b;
  }

 private:
  static sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  int fd_ = -1;
  bool bound_ = false;
};

// A port no one holds a moment ago.
std::uint16_t free_udp_port() { return Udp().port(); }
// The temporary socket closes at the end of the expression, so a successful probe leaves the port
// free again.
bool udp_port_free(std::uint16_t port) { return Udp(port).bound(); }

// Builds a DNS query by hand: a 12-byte header with the ID high byte first, the recursion-desired
// flag and a count of one question, then the name as length-prefixed labels. "web.default" becomes
// 3, "web", 7, "default".
Bytes a_query(std::uint16_t id, std::string_view name) {
  Bytes b = {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  std::size_t start = 0;
  while (start < name.size()) {
    // After the last dot find() returns npos, and min() turns that into the end of the name.
    auto dot = std::min(name.find('.', start), name.size());
    b.push_back(static_cast<std::uint8_t>(dot - start));
    b.insert(b.end(), name.begin() + start, name.begin() + dot);
    // Steps over the dot. After the last label this is size + 1, which ends the loop.
    start = dot + 1;
  }
  // The empty root label that ends the name, then type A (0 1) and class IN (0 1).
  for (int v : {0, 0, 1, 0, 1}) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

// The reply's ID and RCODE, and how many answers it holds.
struct Answer {
  std::uint16_t id;
  int rcode;
  int answers;
};
// Uses a new socket for each question, so a late reply to an earlier one cannot be mistaken for
// this one. Returns nothing on a timeout or when the reply is shorter than a DNS header.
std::optional<Answer> ask(std::uint16_t port, std::string_view name, std::uint16_t id = 7) {
  Udp client;
  client.send(port, a_query(id, name));
  auto reply = client.receive();
  if (!reply || reply->size() < 12) return std::nullopt;
  const auto& r = *reply;
  // Bytes 0 and 1 are the ID, the low four bits of byte 3 the RCODE, and bytes 6 and 7 the answer
  // count. A byte 3 of 0x83, for example, gives RCODE 3, no such name.
  return Answer{static_cast<std::uint16_t>(r[0] << 8 | r[1]), r[3] & 0x0F, r[6] << 8 | r[7]};
}

// The DNS name is made from target and namespace, not from the id: "web" in "default" becomes
// web.default.k8s.local. Two forwards with different ids can therefore share a name.
state::K8sPortForwardInfo forward(std::string id, std::string target, std::string ns = "default") {
  state::K8sPortForwardInfo f;
  f.id = std::move(id);
  f.target_name = std::move(target);
  f.target_type = "Service";
  f.namespace_ = std::move(ns);
  f.local_port = 8080;
  return f;
}

// The info and warn lines of the DNS target, as written.
class DnsLog {
 public:
  // The feed holds a pointer to this object, so the destructor has to clear it before the lines
  // and their mutex are gone. The mutex is there because log lines may arrive from other threads
  // while a test counts them.
  DnsLog() {
    logging::set_feed([this](logging::Level, const std::string& line) {
      if (line.find("commands::k8s::dns") == std::string::npos) return;
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~DnsLog() { logging::set_feed({}); }
  int count(std::string_view text) {
    std::lock_guard lock(mutex_);
    int n = 0;
    // Adds one for each line that contains the text, however often it occurs there.
    for (const auto& l : lines_) n += l.find(text) != std::string::npos;
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class DnsResponderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = free_udp_port();
    // No records exist yet, so this only stores the configuration; the port is still unbound when
    // a test begins.
    ASSERT_TRUE(run(dns_.set_config("k8s.local", port_)).ok());
  }
  // Also runs after a failed assertion, and after a test that has already shut the responder down,
  // so a second shut-down must be harmless.
  void TearDown() override { run(dns_.shut_down()); }
  state::K8sDnsStatus status() { return run(dns_.status()); }

  state::DnsResponder dns_;
  std::uint16_t port_ = 0;
};

TEST_F(DnsResponderTest, RunsExactlyWhileRecordsExist) {
  DnsLog log;
  EXPECT_FALSE(status().running);
  run(dns_.add(forward("c:default:svc/web:8080", "web")));
  EXPECT_TRUE(status().running);
  auto web = ask(port_, "web.default.k8s.local");
  ASSERT_TRUE(web);
  EXPECT_EQ(web->rcode, 0);
  EXPECT_EQ(web->answers, 1);

  // A second forward to the same target: one more record of the same name, no new responder.
  run(dns_.add(forward("c:default:svc/web:9090", "web")));
  EXPECT_EQ(log.count("DNS: listening on"), 1);
  run(dns_.remove("c:default:svc/web:8080"));
  ASSERT_TRUE(ask(port_, "web.default.k8s.local"));
  EXPECT_EQ(ask(port_, "web.default.k8s.local")->answers, 1) << "the other forward keeps the name";
  EXPECT_EQ(log.count("DNS: unregistered web.default.k8s.local:8080 (forward_id=c:default:svc/web:8080)"), 1);

  run(dns_.remove("c:default:svc/web:9090"));
  EXPECT_FALSE(status().running);
  // Checked without a retry, so remove() must not return before the socket is closed.
  EXPECT_TRUE(udp_port_free(port_)) << "the port is let go when the stop returns";
  run(dns_.remove("no-such-forward"));  // nothing to remove, nothing running: nothing happens
  EXPECT_FALSE(status().running);
}

TEST_F(DnsResponderTest, AnswersInOrderPastWhatGetsNoReply) {
  run(dns_.add(forward("f1", "web")));
  Udp client;
  Bytes oversized(4097, 0);  // larger than the receive buffer
  Bytes response = a_query(1, "web.default.k8s.local");
  response[2] |= 0x80;  // QR
  // None of these may be answered: one is too large, one is shorter than a header, and one is
  // marked as a response. They go out before the valid query, so any reply to them would arrive
  // first.
  for (const Bytes& silent : {oversized, Bytes{1, 2, 3}, response}) client.send(port_, silent);
  // Mixed letter case must still match the record. The ID 42 ties the reply to this query.
  client.send(port_, a_query(42, "WEB.default.K8S.LOCAL"));
  auto reply = client.receive();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[0] << 8 | (*reply)[1], 42) << "the datagrams before it got no reply";
  auto other = ask(port_, "other.default.k8s.local");
  ASSERT_TRUE(other);
  // RCODE 3 means that the name does not exist: an unknown name gets an answer, not silence.
  EXPECT_EQ(other->rcode, 3);
}

TEST_F(DnsResponderTest, ConfigurationChanges) {
  DnsLog log;
  run(dns_.add(forward("f1", "web")));
  ASSERT_EQ(log.count("DNS: listening on"), 1);

  // The same values: no restart.
  ASSERT_TRUE(run(dns_.set_config("k8s.local", port_)).ok());
  EXPECT_EQ(log.count("DNS: listening on"), 1);

  // A new suffix (a change of letter case counts): a new task on the same port, the names rewritten.
  ASSERT_TRUE(run(dns_.set_config("Dev.Test", port_)).ok());
  EXPECT_EQ(log.count("DNS: listening on"), 2);
  // The record keeps the suffix as it was written, while the lower-case query below still finds
  // it.
  EXPECT_EQ(status().records.at(0).domain, "web.default.Dev.Test");
  EXPECT_EQ(ask(port_, "web.default.dev.test")->answers, 1);
  // The old name is gone at once, and the responder says so instead of staying silent.
  EXPECT_EQ(ask(port_, "web.default.k8s.local")->rcode, 3);

  // A new port: bound first, then the old one let go.
  const std::uint16_t moved = free_udp_port();
  ASSERT_TRUE(run(dns_.set_config("Dev.Test", moved)).ok());
  EXPECT_EQ(ask(moved, "web.default.dev.test")->answers, 1);
  // The old port must be free by the time set_config returns.
  EXPECT_TRUE(udp_port_free(port_));
  EXPECT_EQ(status().port, moved);

  // A port someone else holds: IoError, and everything stays as it was.
  Udp squatter;
  // The suffix is new as well, so the checks below show that neither half of a refused
  // configuration is applied.
  auto refused = run(dns_.set_config("other.suffix", squatter.port()));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().type(), "IoError");
  EXPECT_EQ(refused.error().message(), "Address already in use");
  auto kept = status();
  EXPECT_TRUE(kept.running);
  EXPECT_EQ(kept.port, moved);
  EXPECT_EQ(kept.suffix, "Dev.Test");
  EXPECT_EQ(kept.records.at(0).domain, "web.default.Dev.Test");
  EXPECT_EQ(ask(moved, "web.default.dev.test")->answers, 1);
}

TEST_F(DnsResponderTest, WithoutRecordsAConfigurationIsOnlyStored) {
  const std::uint16_t later = free_udp_port();
  // Succeeds without binding anything, so a port conflict could not show up at this point.
  ASSERT_TRUE(run(dns_.set_config("lab", later)).ok());
  EXPECT_FALSE(status().running);
  // The first record starts the responder with the stored suffix and port, not with those from
  // SetUp.
  run(dns_.add(forward("f1", "db", "data")));
  auto s = status();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.records.at(0).domain, "db.data.lab");
  EXPECT_EQ(ask(later, "db.data.lab")->answers, 1);
}

TEST_F(DnsResponderTest, AFailedFirstBindLeavesItStopped) {
  DnsLog log;
  // Takes the port that SetUp stored but did not bind, so the first record finds it in use.
  Udp squatter(port_);
  ASSERT_TRUE(squatter.bound());
  // The call hands back no error to check; the failure shows only in the status and the log.
  run(dns_.add(forward("f1", "web")));
  EXPECT_FALSE(status().running);
  EXPECT_EQ(log.count("DNS: failed to bind 127.0.0.1:" + std::to_string(port_)), 1);
  run(dns_.add(forward("f2", "api")));
  EXPECT_FALSE(status().running) << "only the first record starts a responder";
  // Both records are kept although nothing serves them.
  EXPECT_EQ(status().records.size(), 2u);
}

TEST_F(DnsResponderTest, StartsAndStopsSideBySideEndConsistent) {
  // Records come and go from many tasks at once; whatever the order, a
  // responder runs exactly when records remain.
  auto churn = [](state::DnsResponder& dns) -> boost::asio::awaitable<void> {
    auto ex = co_await boost::asio::this_coro::executor;
    // Lives in this coroutine's frame, and the tasks hold a reference to it. Waiting for the
    // signal below keeps the frame alive until the last task has counted down.
    std::atomic<int> left{40};
    auto done = std::make_shared<util::LevelSignal>(ex);
    for (int i = 0; i < 40; ++i) {
      auto one = [](state::DnsResponder& d, int i, std::atomic<int>& left,
                    std::shared_ptr<util::LevelSignal> done) -> boost::asio::awaitable<void> {
        // Forty tasks share five ids, so adds and removes collide on the same forward. Every third
        // task removes: i = 6 removes "f1", while i = 1 and i = 11 add it.
        const std::string id = "f" + std::to_string(i % 5);
        if (i % 3 != 0) co_await d.add(forward(id, "web"));
        else co_await d.remove(id);
        // Only the task that brings the count to zero raises the signal, so it is raised after
        // every add and remove has finished.
        if (--left == 0) done->raise();
      };
      boost::asio::co_spawn(ex, one(dns, i, left, done), boost::asio::detached);
    }
    co_await done->wait();
  };
  // Records carry over from round to round, so later rounds may start with the responder already
  // running.
  for (int round = 0; round < 5; ++round) {
    run(churn(dns_));
    auto s = status();
    // The surviving records depend on scheduling, so the check ties running to their presence and
    // not to a fixed result.
    EXPECT_EQ(s.running, !s.records.empty()) << "round " << round;
  }
}

TEST_F(DnsResponderTest, ShutDownForgetsTheNamesAndFreesThePort) {
  run(dns_.add(forward("f1", "web")));
  // A record still exists, so this stops a running responder and does not just repeat the stop
  // that follows the last removal.
  run(dns_.shut_down());
  auto s = status();
  EXPECT_FALSE(s.running);
  EXPECT_TRUE(s.records.empty());
  EXPECT_TRUE(udp_port_free(port_));
}

}  // namespace dns_responder_cases
