// The engine client over TCP and TLS: the private dockerd put behind a
// loopback relay, with throwaway certificates.
#include "../peers/engine_test_support.hpp"
#include "../peers/socket_relay.hpp"

#include "engine/client.hpp"
#include "engine/error.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace engine_transport_cases {

using namespace engine_test;
using engine::Client;
using engine::ClientOptions;
using engine::EngineError;
using engine::ErrorKind;
using engine::Json;

// Gives each test the engine's socket and a fresh directory with three throwaway certificates. The
// tests put relays in front of that socket, plain or with TLS, and open clients on the relay's
// port, so one engine is reached over different transports. Without the socket variable SetUp
// skips the test before it makes anything.
class Transports : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = env("TARNOWICK_TEST_DOCKER_SOCK");
    if (!s) GTEST_SKIP() << "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers (scripts/peers/start) and source DIR/env";
    sock = *s;
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/twk-tls.XXXXXX";
    dir = ::mkdtemp(tmpl);
    // Valid for both loopback names the tests connect to, while other.pem names only
    // elsewhere.test and so cannot match either. Tests hand the .pem files to the client as its CA
    // file as well.
    relay::make_certificate(dir + "/server.pem", dir + "/server.key", "localhost", "IP:127.0.0.1,DNS:localhost");
    relay::make_certificate(dir + "/other.pem", dir + "/other.key", "elsewhere", "DNS:elsewhere.test");
    relay::make_certificate(dir + "/client.pem", dir + "/client.key", "tarnowick-client", "DNS:client.test");
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when dir is still empty and there is nothing to
    // remove.
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // Runs an exec through `client` in a container made on the socket.
  void exec_through(Client& client) {
    // The container is made over the socket directly, so a failure of the exec points at the
    // transport of `client`. Both reach the same engine, which is why the id is valid for either.
    auto local = Client::open(sock);
    Container c(local, Json{{"Image", test_image()}, {"Cmd", {"sleep", "300"}}});
    c.start();
    exec_round_trip(client, c.id());
  }
  std::string sock, dir;
};

TEST_F(Transports, PlainTcp) {
  relay::Relay front(sock);
  for (auto url : {"tcp://127.0.0.1:", "http://127.0.0.1:", "http://localhost:"}) {
    auto client = Client::open(url + std::to_string(front.port()));
    EXPECT_EQ(run(client->ping(3s)).api_version, "1.41") << url;
    EXPECT_TRUE(run(client->json({.path = "/containers/json", .query = {{"all", "1"}}})).is_array());
  }
  auto client = Client::open("tcp://127.0.0.1:" + std::to_string(front.port()));
  // An exec takes over its connection for traffic both ways, which the plain requests above do not
  // try.
  exec_through(*client);
}

TEST_F(Transports, TlsVerifiedAgainstTheGivenAuthority) {
  relay::Relay front(sock, relay::ServerTls{dir + "/server.pem", dir + "/server.key"});
  // Checks the certificate's IP entry and its DNS entry in turn; both hosts lead to the same
  // relay.
  for (auto host : {"127.0.0.1", "localhost"}) {
    auto client = Client::open("https://" + std::string(host) + ":" + std::to_string(front.port()),
                               ClientOptions{.tls = {.ca = dir + "/server.pem"}});
    EXPECT_EQ(run(client->ping(3s)).api_version, "1.41") << host;
    EXPECT_EQ(run(client->version(3s)).ApiVersion, "1.41") << host;
  }
  auto client = Client::open("https://127.0.0.1:" + std::to_string(front.port()),
                             ClientOptions{.tls = {.ca = dir + "/server.pem"}});
  exec_through(*client);
}

TEST_F(Transports, TlsWithAClientCertificate) {
  // The third file makes the relay ask for a client certificate: the client that has client.pem
  // gets its ping answered, and the one without is turned away with a connect error.
  relay::Relay front(sock, relay::ServerTls{dir + "/server.pem", dir + "/server.key", dir + "/client.pem"});
  auto url = "https://127.0.0.1:" + std::to_string(front.port());
  auto with_cert = Client::open(url, {.tls = {.ca = dir + "/server.pem", .cert = dir + "/client.pem", .key = dir + "/client.key"}});
  EXPECT_EQ(run(with_cert->ping(3s)).api_version, "1.41");
  auto without = Client::open(url, {.tls = {.ca = dir + "/server.pem"}});
  EXPECT_EQ(error_of(discard(without->ping(3s))).kind(), ErrorKind::connect);
}

TEST_F(Transports, TlsRefusesAnEngineItCannotVerify) {
  relay::Relay server(sock, relay::ServerTls{dir + "/server.pem", dir + "/server.key"});
  relay::Relay other(sock, relay::ServerTls{dir + "/other.pem", dir + "/other.key"});
  struct Case {
    const char* name;
    unsigned short port;
    // Empty leaves only the system's trust store, which does not hold the throwaway certificate.
    // The last case does trust other.pem, so there only the name can fail: it is made for
    // elsewhere.test and the client asks for 127.0.0.1.
    std::string ca;
  } cases[] = {
      {"unknown authority (system trust only)", server.port(), ""},
      {"another authority", server.port(), dir + "/client.pem"},
      {"certificate for another name", other.port(), dir + "/other.pem"},
  };
  for (const auto& tc : cases) {
    auto client = Client::open("https://127.0.0.1:" + std::to_string(tc.port), {.tls = {.ca = tc.ca}});
    auto e = error_of(discard(client->ping(3s)));
    EXPECT_EQ(e.kind(), ErrorKind::connect) << tc.name;
    // The kind alone would also fit a relay that cannot be reached; this text shows that the
    // verification refused it.
    EXPECT_NE(std::string(e.what()).find("certificate verify failed"), std::string::npos) << tc.name << ": " << e.what();
  }
}

TEST_F(Transports, UnusableTlsSettingsAreRefusedWhenTheClientIsMade) {
  struct Case {
    std::string endpoint;
    engine::TlsFiles tls;
    // Part of the expected message. The cases are a missing file, a certificate without its key, a
    // key that belongs to another certificate, and TLS files for an endpoint without TLS.
    std::string reason;
  } cases[] = {
      {"https://127.0.0.1:2376", {.ca = dir + "/missing.pem"}, "cannot use the CA file " + dir + "/missing.pem"},
      {"https://127.0.0.1:2376", {.cert = dir + "/client.pem"}, "a client certificate and its key go together"},
      {"https://127.0.0.1:2376", {.cert = dir + "/client.pem", .key = dir + "/server.key"}, "cannot use the key"},
      {"tcp://127.0.0.1:2375", {.ca = dir + "/server.pem"}, "TLS files need an https:// endpoint"},
  };
  for (const auto& tc : cases) {
    try {
      // Nothing is sent here, so no engine has to listen on these ports: the settings must be
      // refused by open itself.
      Client::open(tc.endpoint, {.tls = tc.tls});
      ADD_FAILURE() << tc.reason << ": accepted";
    } catch (const EngineError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::endpoint);
      EXPECT_NE(std::string(e.what()).find(tc.reason), std::string::npos) << e.what();
    }
  }
}

TEST_F(Transports, NothingListening) {
  unsigned short port;
  {
    // The relay is there only to get a port number; it is gone at the end of this block, so nobody
    // listens on that port when the client connects.
    relay::Relay gone(sock);
    port = gone.port();
  }
  auto started = std::chrono::steady_clock::now();
  // open has to succeed with nobody listening; the connection is first tried by the ping, and the
  // error comes from there.
  auto e = error_of(discard(Client::open("tcp://127.0.0.1:" + std::to_string(port))->ping(3s)));
  EXPECT_EQ(e.kind(), ErrorKind::connect);
  EXPECT_EQ(std::string(e.what()), "Cannot connect to the engine at tcp://127.0.0.1:" + std::to_string(port) +
                                       ": Connection refused");
  // A refused connection must be reported at once and not after the ping's limit of 3 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  auto missing = error_of(discard(Client::open(dir + "/no.sock")->ping(3s)));
  EXPECT_EQ(std::string(missing.what()), "Cannot connect to the engine at " + dir + "/no.sock: No such file or directory");
}

}  // namespace engine_transport_cases
