// The engine client against the stand-in engine: late, malformed and oddly
// chunked replies, and kept connections the engine drops.
#include "../peers/engine_standin.hpp"
#include "../peers/engine_test_support.hpp"

#include "engine/client.hpp"
#include "engine/error.hpp"

#include <gtest/gtest.h>

namespace engine_standin_cases {

using namespace engine_test;
using engine::Client;
using engine::EngineError;
using engine::ErrorKind;
using engine::Json;

// Engines below answer GET /_ping with this where the ping is only the lead-in, so that the
// request under test is the one that meets the odd reply.
const std::string kPing = standin::reply(200, "OK", "text/plain; charset=utf-8", "OK");

TEST(EngineStandIn, PingSlowerThanItsLimitTimesOut) {
  standin::Engine engine([](const std::string&) { return standin::Script{{3s, kPing}}; });
  auto client = Client::open(engine.path());
  auto started = std::chrono::steady_clock::now();
  auto e = error_of(discard(client->ping(300ms)));
  EXPECT_EQ(e.kind(), ErrorKind::timeout);
  EXPECT_STREQ(e.what(), "Engine request timed out after 300 ms");
  // The reply is held back for 3 s, so ending in under 2 s shows that the client gave up by itself
  // and did not wait for the answer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  // A ping that timed out must not leave a version behind for later requests to use.
  EXPECT_FALSE(client->negotiated_api_version());
}

TEST(EngineStandIn, ClientLimitAppliesWhenTheRequestHasNone) {
  standin::Engine engine([](const std::string&) { return standin::Script{{3s, kPing}}; });
  // The limit of 2 s is below the 3 s delay of the reply, and the ping passes none of its own, so
  // only this option can end the wait. The message then counts in seconds, where the 300 ms limit
  // above was told in milliseconds.
  auto client = Client::open(engine.path(), {.timeout = 2s});
  auto e = error_of(discard(client->ping()));
  EXPECT_EQ(e.kind(), ErrorKind::timeout);
  EXPECT_STREQ(e.what(), "Engine request timed out after 2 s");
}

// Sorts bad replies by error kind: bytes that cannot be parsed are protocol errors, a connection
// closed too early is a connect error, and an error code with a readable body is a status error.
// The short body announces 100 bytes and sends 4; an empty script closes the connection without
// sending anything.
TEST(EngineStandIn, MalformedRepliesGiveClearErrors) {
  struct Case {
    const char* name;
    standin::Script script;
    ErrorKind kind;
    // Start of the expected message. "{}" stands for the socket path, which is known only once the
    // case's own engine runs.
    std::string text;
  } cases[] = {
      {"not HTTP", {{0ms, "SSH-2.0-OpenSSH_9.2\r\n\r\n"}}, ErrorKind::protocol, "Invalid reply from the engine: malformed HTTP reply"},
      {"body not JSON",
       {{0ms, standin::reply(200, "OK", "application/json", "[{\"Id\": ")}},
       ErrorKind::protocol,
       "Invalid reply from the engine: the body is not JSON"},
      {"body shorter than announced",
       {{0ms, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n[1,2"}},
       ErrorKind::connect,
       "Connection to the engine at {} failed: the engine closed the connection in the middle of a reply"},
      {"closed without a reply", {}, ErrorKind::connect,
       "Connection to the engine at {} failed: the engine closed the connection without a reply"},
      {"error with a text body",
       {{0ms, standin::reply(500, "Internal Server Error", "text/plain", "engine is sad\n")}},
       ErrorKind::status,
       "Docker responded with status code 500: engine is sad"},
      {"error with a JSON body",
       {{0ms, standin::reply(409, "Conflict", "application/json", "{\"message\":\"name in use\"}")}},
       ErrorKind::status,
       "Docker responded with status code 409: name in use"},
      {"bad chunk size",
       {{0ms, standin::chunked_head("application/json") + "zz\r\n[]\r\n0\r\n\r\n"}},
       ErrorKind::protocol,
       "Invalid reply from the engine: malformed HTTP reply"},
  };
  for (auto& tc : cases) {
    // Declared before the engine, whose handler holds it by reference: the engine is destroyed
    // first at the end of each round.
    auto script = tc.script;
    standin::Engine engine([&](const std::string& head) {
      // The ping gets a good answer, so the broken reply falls to /containers/json and the error
      // is that request's own.
      return head.starts_with("GET /_ping") ? standin::Script{{0ms, kPing}} : script;
    });
    auto client = Client::open(engine.path());
    auto e = error_of(discard(client->json({.path = "/containers/json"})));
    EXPECT_EQ(e.kind(), tc.kind) << tc.name << ": " << e.what();
    auto want = tc.text;
    if (auto at = want.find("{}"); at != std::string::npos) want.replace(at, 2, engine.path());
    // Only the start is compared, which leaves room for further detail after it.
    EXPECT_TRUE(std::string(e.what()).starts_with(want)) << tc.name << ": " << e.what();
  }
}

// NDJSON and frames cut at awkward places: inside documents, inside "\r\n",
// inside frame headers.
std::string chunked(std::string_view body, std::initializer_list<std::size_t> sizes) {
  std::string out = standin::chunked_head("application/json");
  std::size_t at = 0;
  auto size = sizes.begin();
  while (at < body.size()) {
    // Uses the given sizes in order, then 3 for whatever is left, and never reads past the body. A
    // body of 26 bytes with sizes 5 and 20 gives chunks of 5, 20 and 1.
    auto n = std::min(size == sizes.end() ? std::size_t{3} : *size++, body.size() - at);
    out += standin::chunk(body.substr(at, n));
    at += n;
  }
  // The zero chunk ends the HTTP body properly, so a reply built here is complete as HTTP even
  // when the data inside it is cut short.
  return out + "0\r\n\r\n";
}

TEST(EngineStandIn, OddChunksStillGiveWholeDocuments) {
  // Three documents among empty lines and a line of blanks, one ended by "\r\n" and the last by
  // nothing. Blank lines must give no document, and the last must come out when the body ends.
  const std::string body =
      "{\"status\":\"Pulling fs layer\",\"id\":\"a1\"}\r\n\n{\"status\":\"Downloading\",\"progressDetail\":{\"current\":5}}\n"
      "\n  \n{\"status\":\"Done\"}";
  standin::Engine engine([&](const std::string& head) {
    if (head.starts_with("GET /_ping")) return standin::Script{{0ms, kPing}};
    auto reply = chunked(body, {1, 2, 39, 1, 5, 7, 11});
    standin::Script script;
    // Cuts the finished reply a second time, into pieces of 13 bytes sent 1 ms apart. These cuts
    // ignore the chunk borders and so also split the HTTP head, whose status line alone is longer
    // than 13 bytes.
    for (std::size_t i = 0; i < reply.size(); i += 13) script.push_back({1ms, reply.substr(i, 13)});
    return script;
  });
  auto client = Client::open(engine.path());
  auto lines = run(client->json_lines({.method = engine::Method::post, .path = "/images/create"}));
  std::vector<Json> got;
  while (auto doc = run(lines.next())) got.push_back(*doc);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]["id"], "a1");
  EXPECT_EQ(got[1]["progressDetail"]["current"], 5);
  EXPECT_EQ(got[2]["status"], "Done");
}

// Builds one frame: the stream number in byte 0, three zero bytes, the payload's length in bytes 4
// to 7 with the highest byte first, then the payload. A payload of 300 bytes has the length bytes
// 0, 0, 1, 44.
std::string frame(int stream, std::string_view payload) {
  std::string h(8, '\0');
  h[0] = static_cast<char>(stream);
  auto n = payload.size();
  h[4] = static_cast<char>(n >> 24);
  h[5] = static_cast<char>(n >> 16);
  h[6] = static_cast<char>(n >> 8);
  h[7] = static_cast<char>(n);
  return h + std::string(payload);
}

TEST(EngineStandIn, FramesAcrossOddChunks) {
  // 41 bytes in frames of 14, 13 and 14. The chunk sizes below cut at 3, inside the first header,
  // and at 19 and 21, both inside the second header, which spans bytes 14 to 21.
  const std::string body = frame(1, "hello ") + frame(2, "oops\n") + frame(1, "world\n");
  standin::Engine engine([&](const std::string& head) {
    if (head.starts_with("GET /_ping")) return standin::Script{{0ms, kPing}};
    return standin::Script{{0ms, chunked(body, {3, 6, 1, 9, 2})}};
  });
  auto client = Client::open(engine.path());
  auto output = run(client->output({.path = "/containers/x/logs"}, false));
  std::vector<engine::Output> got;
  while (auto piece = run(output.next())) got.push_back(*piece);
  // One piece for each frame, in order, however the chunks cut them.
  std::vector<engine::Output> want{{engine::OutputKind::std_out, "hello "},
                                   {engine::OutputKind::std_err, "oops\n"},
                                   {engine::OutputKind::std_out, "world\n"}};
  EXPECT_EQ(got, want);
}

TEST(EngineStandIn, StreamEndingInsideAFrameIsAnError) {
  // A whole frame of 16 bytes, then 10 bytes of the next: its full header, which announces 9
  // bytes, and only "cu" of the payload.
  const std::string body = frame(1, "complete") + frame(1, "cut short").substr(0, 10);
  standin::Engine engine([&](const std::string& head) {
    if (head.starts_with("GET /_ping")) return standin::Script{{0ms, kPing}};
    return standin::Script{{0ms, chunked(body, {5, 20})}};
  });
  auto client = Client::open(engine.path());
  auto output = run(client->output({.path = "/containers/x/logs"}, false));
  // The whole frame must still be delivered; the error belongs to the read after it.
  auto first = run(output.next());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bytes, "complete");
  auto e = error_of(discard(output.next()));
  // Protocol and not connect, because the chunked body ended as it should and only the frame
  // inside it is incomplete.
  EXPECT_EQ(e.kind(), ErrorKind::protocol);
}

TEST(EngineStandIn, KeptConnectionDroppedByTheEngineIsRetriedOnce) {
  // Every connection serves one reply and is then closed, though the reply
  // does not say so: the next request finds its kept connection dead.
  standin::Engine engine([](const std::string&) {
    return standin::Script{{0ms, kPing}};
  });
  auto client = Client::open(engine.path());
  for (int i = 0; i < 3; ++i) run(client->ping(3s));
  // One request counted for each ping: the attempt on a dead connection reaches no handler and
  // adds nothing.
  EXPECT_EQ(engine.requests(), 3);
}

TEST(EngineStandIn, EngineWithoutVersionHeaderIsAskedForItsVersionRecord) {
  standin::Engine engine([](const std::string& head) {
    // Written out by hand to leave out the version header, which makes the client go on to GET
    // /version.
    if (head.starts_with("GET /_ping"))
      return standin::Script{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK"}};
    if (head.starts_with("GET /version"))
      return standin::Script{{0ms, standin::reply(200, "OK", "application/json", R"({"ApiVersion":"1.52","Version":"29.0"})")}};
    // Sends back the path that was asked for, so the test can see the version prefix the client
    // chose. In "GET /v1.47/info HTTP/1.1" the path starts at 4 and the next space is at 15, which
    // gives 11 characters.
    return standin::Script{{0ms, standin::reply(200, "OK", "application/json", "{\"path\":\"" + head.substr(4, head.find(' ', 4) - 4) + "\"}")}};
  });
  auto client = Client::open(engine.path());
  // Newer than this client: it stays at its own highest version.
  EXPECT_EQ(run(client->json({.path = "/info"}))["path"], "/v1.47/info");
  EXPECT_EQ(client->negotiated_api_version(), "1.47");
}

TEST(EngineStandIn, UnreadableVersionRecordIsAProtocolError) {
  standin::Engine engine([](const std::string&) {
    // Valid JSON, but ApiVersion is a number where a string is expected, so the failure comes from
    // reading the record and not from parsing the body.
    return standin::Script{{0ms, standin::reply(200, "OK", "application/json", R"({"ApiVersion":1.41,"Version":"20.10"})")}};
  });
  auto client = Client::open(engine.path());
  auto e = error_of(discard(client->version(3s)));
  EXPECT_EQ(e.kind(), ErrorKind::protocol);
  EXPECT_TRUE(std::string(e.what()).starts_with("Invalid reply from the engine: the version record cannot be read"))
      << e.what();
  // A record that cannot be read must not set a version.
  EXPECT_FALSE(client->negotiated_api_version());
}

TEST(EngineStandIn, WritingToAConnectionTheEngineDroppedFailsWithoutKillingTheProcess) {
  // dockerd keeps an ended exec's connection open; this engine drops it
  // right after the upgrade.
  standin::Engine engine(
      [](const std::string& head) {
        if (head.starts_with("GET /_ping")) return standin::Script{{0ms, kPing}};
        return standin::Script{{0ms, "HTTP/1.1 101 UPGRADED\r\nContent-Type: application/vnd.docker.raw-stream\r\n"
                                     "Connection: Upgrade\r\nUpgrade: tcp\r\n\r\n"}};
      },
      true);
  auto client = Client::open(engine.path());
  auto conn = run(client->hijack({.method = engine::Method::post, .path = "/exec/x/start", .body = Json::object()}));
  EXPECT_EQ(conn->status(), 101);
  char buf[16];
  // Zero bytes means end of stream: the engine's side is closed before the writes start.
  EXPECT_EQ(run(conn->read_some(buf)), 0u);
  // Without MSG_NOSIGNAL the writes below would raise SIGPIPE and end the tests.
  std::optional<EngineError> failed;
  // Allows for early writes that still succeed, and stops at the first failure or after 100 writes
  // of 64 KiB.
  for (int i = 0; i < 100 && !failed; ++i) {
    try {
      run(conn->write(std::string(64 * 1024, 'x')), 30s);
    } catch (const EngineError& e) {
      // Kept outside the loop, since the checks below need the error after the handler has ended.
      failed = e;
    }
  }
  ASSERT_TRUE(failed) << "writes kept succeeding";
  EXPECT_EQ(failed->kind(), ErrorKind::connect);
  // The system's own text for EPIPE, so the failure came from the write itself and not from a time
  // limit.
  EXPECT_TRUE(std::string(failed->what()).ends_with("Broken pipe")) << failed->what();
  // The connection stays failed.
  auto again = error_of(conn->write("more"));
  EXPECT_EQ(again.kind(), ErrorKind::connect);
}

}  // namespace engine_standin_cases
