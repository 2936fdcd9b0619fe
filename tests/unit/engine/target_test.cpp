/*
 * Checks the texts that make up a request target and the reading of endpoint addresses.
 * Percent-encoding is tested on its own first, then through path() and target(), where it is
 * applied separately to each segment, query key and query value before the separators are added.
 * Accepted endpoint texts are compared field by field, and refused ones by the kind and full
 * message of the EngineError thrown. Each table row stands alone, so a new form needs only a new
 * row.
 */
#include "engine/endpoint.hpp"
#include "engine/error.hpp"
#include "engine/target.hpp"

#include <gtest/gtest.h>

namespace target_cases {

// Bytes are encoded one at a time, so the two UTF-8 bytes of é give %C3%A9. The NUL row passes the
// length 8, because a string built from the bare literal would end after "nul".
TEST(EngineTarget, PercentEncodesAllButUnreservedBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"my container", "my%20container"},
      {"a/b", "a%2Fb"},
      {"what?x=1&y", "what%3Fx%3D1%26y"},
      {"100%", "100%25"},
      {"a+b", "a%2Bb"},
      {"#frag", "%23frag"},
      {"{\"label\":[\"a=b\"]}", "%7B%22label%22%3A%5B%22a%3Db%22%5D%7D"},
      {"é", "%C3%A9"},
      {std::string("nul\0byte", 8), "nul%00byte"},
      {"", ""},
  };
  for (const auto& tc : cases) EXPECT_EQ(engine::percent_encode(tc.in), tc.out) << tc.in;
}

// A slash inside a segment must become %2F, or one name would turn into two path levels.
TEST(EngineTarget, SegmentsAndQueryValuesStayWhole) {
  EXPECT_EQ(engine::path({"containers", "web 1/x?y", "json"}), "/containers/web%201%2Fx%3Fy/json");
  EXPECT_EQ(engine::path({"images", "registry:5000/app:1.0", "json"}), "/images/registry%3A5000%2Fapp%3A1.0/json");
  // An empty query leaves out the question mark as well.
  EXPECT_EQ(engine::target("/containers/json", {}), "/containers/json");
  EXPECT_EQ(engine::target("/containers/json", {{"all", "1"}, {"filters", "{\"name\":[\"a&b\"]}"}}),
            "/containers/json?all=1&filters=%7B%22name%22%3A%5B%22a%26b%22%5D%7D");
  // Keys are encoded like values, so "k=" becomes k%3D, and an empty value keeps its = sign. Pairs
  // stay in the order given; sorting would put "k=" before "t".
  EXPECT_EQ(engine::target("/build", {{"t", "a b"}, {"k=", ""}}), "/build?t=a%20b&k%3D=");
}

// Rows without a port show the default for their scheme: 2375 for http and 2376 for https.
// Brackets around an IPv6 address are dropped from host. Socket forms leave host empty and port 0,
// and network forms leave path empty.
TEST(EngineEndpoint, ReadsEveryFormItAccepts) {
  using engine::Transport;
  struct Case {
    std::string text;
    Transport transport;
    std::string path, host;
    int port;
  } cases[] = {
      {"unix:///var/run/docker.sock", Transport::unix_socket, "/var/run/docker.sock", "", 0},
      {"/run/user/1000/podman/podman.sock", Transport::unix_socket, "/run/user/1000/podman/podman.sock", "", 0},
      {"tcp://127.0.0.1:2375", Transport::tcp, "", "127.0.0.1", 2375},
      {"http://localhost:12345", Transport::tcp, "", "localhost", 12345},
      {"http://engine.example/", Transport::tcp, "", "engine.example", 2375},
      {"https://10.0.0.5:2376", Transport::tls, "", "10.0.0.5", 2376},
      {"https://engine.example", Transport::tls, "", "engine.example", 2376},
      {"http://[::1]:2375", Transport::tcp, "", "::1", 2375},
      {"https://[fe80::1]", Transport::tls, "", "fe80::1", 2376},
  };
  for (const auto& tc : cases) {
    auto ep = engine::parse_endpoint(tc.text);
    EXPECT_EQ(ep.transport, tc.transport) << tc.text;
    EXPECT_EQ(ep.path, tc.path) << tc.text;
    EXPECT_EQ(ep.host, tc.host) << tc.text;
    EXPECT_EQ(ep.port, tc.port) << tc.text;
    // The input is kept exactly as given, even the trailing slash that appears in neither host nor
    // path.
    EXPECT_EQ(ep.text, tc.text);
  }
}

// Ports 0 and 65536 lie just outside the accepted range at either end.
TEST(EngineEndpoint, RefusesOtherFormsSayingWhy) {
  struct Case {
    std::string text, reason;
  } cases[] = {
      {"localhost:2375", "expected unix://, tcp://, http://, https:// or an absolute socket path"},
      {"", "expected unix://, tcp://, http://, https:// or an absolute socket path"},
      {"npipe:////./pipe/docker_engine", "expected unix://, tcp://, http://, https:// or an absolute socket path"},
      {"unix://", "missing socket path"},
      {"tcp://", "missing host"},
      {"tcp://:2375", "missing host"},
      {"http://host:", "missing port after ':'"},
      {"http://host:0", "the port must be a number from 1 to 65535"},
      {"http://host:65536", "the port must be a number from 1 to 65535"},
      {"http://host:23a", "the port must be a number from 1 to 65535"},
      {"http://host:2375/v1.41", "only a host and a port may follow the scheme"},
      {"http://user@host:2375", "only a host and a port may follow the scheme"},
      {"http://::1:2375", "an IPv6 address must be written in brackets"},
      {"http://[::1", "unclosed '[' in the address"},
      {"http://[::1]2375", "expected ':' after the address"},
  };
  for (const auto& tc : cases) {
    try {
      engine::parse_endpoint(tc.text);
      // Reached only if parsing returns normally. ADD_FAILURE records the failure without leaving
      // the loop, so the later rows still run.
      ADD_FAILURE() << tc.text << " accepted";
    } catch (const engine::EngineError& e) {
      EXPECT_EQ(e.kind(), engine::ErrorKind::endpoint) << tc.text;
      EXPECT_EQ(std::string(e.what()), "Invalid engine endpoint \"" + tc.text + "\": " + tc.reason);
    }
  }
}

}  // namespace target_cases
