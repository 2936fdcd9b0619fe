// The engine client against the private dockerd and Podman's service.
#include "../peers/engine_test_support.hpp"

#include "engine/client.hpp"
#include "engine/error.hpp"

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>
#include <random>

namespace engine_client_cases {

using namespace engine_test;
using engine::Client;
using engine::EngineError;
using engine::ErrorKind;
using engine::Json;
using engine::Method;
using engine::Request;

// For process 4711, unique("list") gives "list-4711". Parallel runs stay apart, but two calls with
// the same stem in one process give the same name, so each use needs its own stem.
std::string unique(std::string_view stem) { return std::string(stem) + "-" + std::to_string(::getpid()); }

// ---------------------------------------------------------------- both engines

struct EngineCase {
  // Holds the variable with the socket's address. The test's name suffix is derived from it too,
  // by looking for "PODMAN" in it.
  const char* env;
  const char* engine_component;  // the component that names the engine in /version
  const char* os_type;           // the ping's OSType header (Podman sends none)
  bool refuses_newer_paths;      // dockerd refuses /v1.47/...; Podman serves any version
};

// There is no shared client: each test opens its own, because what the tests check is how a fresh
// client arrives at its version.
class BothEngines : public ::testing::TestWithParam<EngineCase> {};

TEST_P(BothEngines, PingTellsTheVersionAndLaterPathsUseIt) {
  ENGINE_PEER_OR_SKIP(sock, GetParam().env);
  auto client = Client::open(sock);
  // Opening a client does not negotiate yet, so there is no version before the first exchange.
  EXPECT_FALSE(client->negotiated_api_version());

  // Podman's service answers slowly on a busy machine; what is checked here is the answer, not its speed.
  auto ping = run(client->ping(30s));
  EXPECT_EQ(ping.api_version, "1.41");
  EXPECT_EQ(ping.os_type, GetParam().os_type);
  EXPECT_EQ(client->negotiated_api_version(), "1.41");

  auto version = run(client->version(30s));
  EXPECT_EQ(version.ApiVersion, "1.41");
  ASSERT_TRUE(version.Components);
  // The engine lists several components, in an order that is not relied upon, so one match
  // anywhere is enough.
  bool named = false;
  for (const auto& c : *version.Components) named |= c.Name == GetParam().engine_component;
  EXPECT_TRUE(named) << "no component " << GetParam().engine_component;

  // A versioned request goes out as /v1.41/...
  auto list = run(client->json({.path = "/containers/json", .query = {{"all", "1"}}}));
  EXPECT_TRUE(list.is_array());
  if (!GetParam().refuses_newer_paths) return;
  // With `versioned = false` the path goes out as written. Otherwise the client would add its
  // negotiated prefix and the engine would not see 1.47 as the requested version.
  auto refused = error_of(discard(client->json({.path = "/v1.47/containers/json", .versioned = false})));
  EXPECT_EQ(refused.kind(), ErrorKind::status);
  EXPECT_EQ(refused.engine_message(), "client version 1.47 is too new. Maximum supported API version is 1.41");
}

TEST_P(BothEngines, FirstVersionedRequestNegotiatesByItself) {
  ENGINE_PEER_OR_SKIP(sock, GetParam().env);
  auto client = Client::open("unix://" + sock);
  auto info = run(client->json({.path = "/info"}));
  EXPECT_TRUE(info.contains("Containers"));
  EXPECT_EQ(client->negotiated_api_version(), "1.41");
  EXPECT_EQ(run(client->api_version()), "1.41");
}

// The name has to travel as one encoded segment, "no%20such%2F%20name%3Fx" in percent form. A raw
// "/" would address another route, and a raw "?" would turn the rest into a query.
TEST_P(BothEngines, MissingContainerGivesTheEnginesMessage) {
  ENGINE_PEER_OR_SKIP(sock, GetParam().env);
  auto client = Client::open(sock);
  // Blank, "/" and "?" stay inside the one segment: the engine names it whole.
  auto e = error_of(discard(client->json({.path = engine::path({"containers", "no such/ name?x", "json"})})));
  EXPECT_EQ(e.kind(), ErrorKind::status);
  EXPECT_EQ(e.status_code(), 404);
  // The engines word this message differently, so just the name is searched for in it.
  EXPECT_NE(e.engine_message().find("no such/ name?x"), std::string::npos) << e.engine_message();
  EXPECT_EQ(std::string(e.what()), "Docker responded with status code 404: " + e.engine_message());
}

INSTANTIATE_TEST_SUITE_P(Engines, BothEngines,
                         ::testing::Values(EngineCase{"TARNOWICK_TEST_DOCKER_SOCK", "Engine", "linux", true},
                                           EngineCase{"TARNOWICK_TEST_PODMAN_SOCK", "Podman Engine", "", false}),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in these suffixes,
                           // so the plain engine names are used instead of the socket addresses.
                           return std::string(info.param.env).find("PODMAN") != std::string::npos ? "podman"
                                                                                                   : "docker";
                         });

// ---------------------------------------------------------------- dockerd

class Dockerd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sock = env("TARNOWICK_TEST_DOCKER_SOCK");
    if (!sock) GTEST_SKIP() << "TARNOWICK_TEST_DOCKER_SOCK is not set: start the peers (scripts/peers/start) and source DIR/env";
    client = Client::open(*sock);
  }
  // Builds the body for creating a container. `tty` decides how its output arrives later: in
  // frames per stream without a terminal, as raw bytes with one.
  Json config(std::vector<std::string> cmd, Json labels = Json::object(), bool tty = false) {
    return Json{{"Image", test_image()}, {"Cmd", cmd}, {"Labels", labels}, {"Tty", tty}};
  }
  std::shared_ptr<Client> client;
};

TEST_F(Dockerd, ListsContainersByAJsonFilter) {
  auto label = unique("list");
  Container a(client, config({"true"}, {{"tarnowick.test", label}}));
  Container b(client, config({"true"}, {{"tarnowick.test", label}}));
  Container other(client, config({"true"}));
  // The filter is a JSON object put into the query as text, so its braces, quotes and "=" must
  // come through the query encoding unharmed. `all=1` is needed because these containers are not
  // started, and the engine lists running ones by default.
  Json filters{{"label", {"tarnowick.test=" + label}}};
  auto list = run(client->json({.path = "/containers/json", .query = {{"all", "1"}, {"filters", filters.dump()}}}));
  ASSERT_TRUE(list.is_array());
  // A set, since the order of the engine's list plays no part here. The third container has no
  // label and must be missing from it.
  std::set<std::string> ids;
  for (const auto& c : list) ids.insert(c["Id"].get<std::string>());
  EXPECT_EQ(ids, (std::set<std::string>{a.id(), b.id()}));
}

TEST_F(Dockerd, ContainerLifecycleByEncodedName) {
  auto name = unique("twk-enc.life_1");
  // The leading "/" of the name goes encoded in the query; the engine keeps the name.
  Container c(client, config({"sleep", "300"}), "/" + name);
  // Requests address the container without the "/", while the engine reports the name with it; the
  // next checks cover both forms.
  auto seg = engine::path({"containers", name});
  auto inspect = run(client->json({.path = seg + "/json"}));
  EXPECT_EQ(inspect["Name"], "/" + name);
  EXPECT_EQ(inspect["Id"], c.id());

  // 204, then 304 for a container already running: both succeed, without a body.
  EXPECT_TRUE(run(client->json({.method = Method::post, .path = seg + "/start"})).is_null());
  // `send` hands over the raw response, which makes the 304 visible; `json` turns the same answer
  // into null.
  auto again = run(client->send({.method = Method::post, .path = seg + "/start"}));
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(run(client->json({.method = Method::post, .path = seg + "/start"})).is_null());
  EXPECT_EQ(run(client->json({.path = seg + "/json"}))["State"]["Running"], true);

  // The container is running, and the engine refuses to delete a running one unless `force` is
  // given.
  run(client->request({.method = Method::delete_, .path = seg, .query = {{"force", "1"}}}));
  auto gone = error_of(discard(client->json({.path = seg + "/json"})));
  EXPECT_EQ(gone.status_code(), 404);
  EXPECT_EQ(std::string(gone.what()), "Docker responded with status code 404: No such container: " + name);
}

TEST_F(Dockerd, RefusedNamesComeBackWhole) {
  // Each name holds characters with a meaning of their own in a query: "&" would start a new
  // parameter, "#" would cut the rest off, "%" would begin an escape and "+" could be read as a
  // blank. The engine repeats the name it decoded in its refusal, so an encoding mistake shows up
  // in the message.
  struct Case {
    std::string name;
  } cases[] = {{"a b?c&d=e"}, {"x/y%z#w"}, {"plus+sign"}};
  for (const auto& tc : cases) {
    auto e = error_of(discard(client->json({.method = Method::post,
                                            .path = "/containers/create",
                                            .query = {{"name", tc.name}},
                                            .body = config({"true"})})));
    EXPECT_EQ(e.status_code(), 400) << tc.name;
    EXPECT_EQ(e.engine_message(),
              "Invalid container name (" + tc.name + "), only [a-zA-Z0-9][a-zA-Z0-9_.-] are allowed");
  }
}

TEST_F(Dockerd, CancelledEventStreamClosesItsConnection) {
  auto label = unique("events");
  Json filters{{"label", {"tarnowick.test=" + label}}};
  // Shared ownership lets the coroutine below hold the stream while a read is pending. The stream
  // is opened before the container is created, so that the "create" event cannot be missed, and
  // the label keeps out events from other containers.
  auto events = std::make_shared<engine::JsonLines>(
      run(client->json_lines({.path = "/events", .query = {{"filters", filters.dump()}}})));

  Container c(client, config({"true"}, {{"tarnowick.test", label}}));
  auto first = run(events->next(), 30s);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["Action"], "create");
  EXPECT_EQ((*first)["Actor"]["ID"], c.id());

  // No more events will come: a pending read is cancelled.
  auto fds_with_stream = open_fds();
  asio::cancellation_signal cancel;
  // The slot ties the signal to this coroutine, and the future brings its outcome, an exception
  // included, back to the test's thread.
  auto result = asio::co_spawn(
      runtime::io(), [events]() -> asio::awaitable<void> { co_await events->next(); },
      asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
  // Gives the read time to start waiting, so that the signal interrupts a pending operation and
  // not one that has yet to begin.
  std::this_thread::sleep_for(200ms);
  auto started = std::chrono::steady_clock::now();
  // A cancellation signal may not be emitted while another thread works with its slot, so the
  // emission is posted to the I/O context on which the read runs.
  asio::post(runtime::io(), [&] { cancel.emit(asio::cancellation_type::terminal); });
  // Five seconds bound the wait in case the cancellation has no effect; the next check sets the
  // real limit of one second.
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  try {
    result.get();
    ADD_FAILURE() << "the cancelled read returned";
  } catch (const EngineError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::cancelled);
  }
  // The coroutine has finished and given up its copy, so this drops the last owner and the
  // connection closes. The short sleep lets that happen before the descriptors are counted, which
  // must then be exactly one fewer.
  events.reset();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(open_fds(), fds_with_stream - 1);
}

TEST_F(Dockerd, LogsArriveInFramesWhateverTheReadSize) {
  constexpr int lines = 1500;
  Container c(client, config({"sh", "-c",
                              "i=0; while [ $i -lt " + std::to_string(lines) +
                                  " ]; do echo out-$i; echo err-$i >&2; i=$((i+1)); done"}));
  c.start();
  // Waits for the container to exit, so that the logs are complete and each read below ends by
  // itself.
  run(client->json({.method = Method::post, .path = engine::path({"containers", c.id(), "wait"})}));

  // Each frame starts with a header of 8 bytes. Reads of 7 split the header, reads of 8 can fetch
  // it exactly, and 4096 takes in many frames at once: "out-0" with its newline is 6 bytes, a
  // frame of 14. The result must not depend on where the reads cut.
  for (std::size_t read_size : {std::size_t{7}, std::size_t{8}, std::size_t{4096}}) {
    auto body = run(client->stream({.path = engine::path({"containers", c.id(), "logs"}),
                                    .query = {{"stdout", "1"}, {"stderr", "1"}}}));
    engine::OutputStream output(body, engine::is_multiplexed(body->header("Content-Type"), false), read_size);
    std::string out, err;
    while (auto piece = run(output.next())) {
      ASSERT_NE(piece->kind, engine::OutputKind::console);
      (piece->kind == engine::OutputKind::std_out ? out : err) += piece->bytes;
    }
    // The two streams are compared separately: the order within each is fixed, while how they
    // interleave is left open.
    std::string want_out, want_err;
    for (int i = 0; i < lines; ++i) {
      want_out += "out-" + std::to_string(i) + "\n";
      want_err += "err-" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(out, want_out) << "read size " << read_size;
    EXPECT_EQ(err, want_err) << "read size " << read_size;
  }
}

TEST_F(Dockerd, TerminalLogsAreRawConsoleOutput) {
  // The last argument gives the container a terminal, through which standard output and standard
  // error leave as one stream.
  Container c(client, config({"sh", "-c", "echo one; echo two >&2"}, Json::object(), true));
  c.start();
  run(client->json({.method = Method::post, .path = engine::path({"containers", c.id(), "wait"})}));
  auto output = run(client->output({.path = engine::path({"containers", c.id(), "logs"}),
                                    .query = {{"stdout", "1"}, {"stderr", "1"}}},
                                   true));
  std::string all;
  while (auto piece = run(output.next())) {
    EXPECT_EQ(piece->kind, engine::OutputKind::console);
    all += piece->bytes;
  }
  // The terminal turns each newline into "\r\n", and the client passes the bytes on unchanged.
  EXPECT_EQ(all, "one\r\ntwo\r\n");
}

TEST_F(Dockerd, ExecThroughAHijackedConnection) {
  Container c(client, config({"sleep", "300"}));
  c.start();
  exec_round_trip(*client, c.id());
}

// ---------------------------------------------------------------- archives

class Archives : public Dockerd {
 protected:
  // A skip in the parent SetUp does not end this function, so it is checked before a directory is
  // made. mkdtemp writes the final name into its argument, which is why the template is a local
  // array and not a literal.
  void SetUp() override {
    Dockerd::SetUp();
    if (IsSkipped()) return;
    char tmpl[] = "/tmp/twk-archive.XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp. The path is then still empty, and there is no
    // directory to remove.
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string random_bytes(std::size_t n) {
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 gen(42);
    std::string s(n, '\0');
    for (auto& ch : s) ch = static_cast<char>(gen());
    return s;
  }
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before tar or the client reads it.
  void write_file(const std::filesystem::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
  std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void shell(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
  std::filesystem::path dir;
};

TEST_F(Archives, UploadFromAFileAndDownloadToAFile) {
  Container c(client, config({"sleep", "300"}));
  c.start();
  // 300 * 1024 + 17 is 307217 bytes, 17 more than 600 tar blocks of 512. The last block is
  // therefore padded, and the comparison at the end would show padding that slipped into the file.
  const auto payload = random_bytes(300 * 1024 + 17);
  std::filesystem::create_directories(dir / "in");
  write_file(dir / "in" / "data file.bin", payload);
  // The single quotes keep the blank in the file name together for the shell. With -C the archive
  // holds the bare name, so the engine unpacks it right under /tmp.
  shell("tar -C '" + (dir / "in").string() + "' -cf '" + (dir / "up.tar").string() + "' 'data file.bin'");

  run(client->request({.method = Method::put,
                       .path = engine::path({"containers", c.id(), "archive"}),
                       .query = {{"path", "/tmp"}},
                       .body = engine::FileBody{dir / "up.tar"}}));

  // HEAD: the path's details in a header, no body; the connection serves on.
  auto stat = run(client->request({.method = Method::head,
                                   .path = engine::path({"containers", c.id(), "archive"}),
                                   .query = {{"path", "/tmp/data file.bin"}}}));
  EXPECT_TRUE(stat.header("X-Docker-Container-Path-Stat"));
  EXPECT_TRUE(stat.body.empty());

  // The callback receives running totals, not sizes of pieces: they must not decrease, and the
  // last one has to equal the finished file's size.
  std::vector<std::uint64_t> progress;
  run(client->download({.path = engine::path({"containers", c.id(), "archive"}), .query = {{"path", "/tmp/data file.bin"}}},
                       dir / "down.tar", [&](std::uint64_t done, std::optional<std::uint64_t>) { progress.push_back(done); }));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::filesystem::file_size(dir / "down.tar"));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // While a download runs, its bytes go to a ".part" file beside the target; after success that
  // name must be gone.
  EXPECT_FALSE(std::filesystem::exists(dir / "down.tar.part"));
  std::filesystem::create_directories(dir / "out");
  shell("tar -C '" + (dir / "out").string() + "' -xf '" + (dir / "down.tar").string() + "'");
  EXPECT_EQ(read_file(dir / "out" / "data file.bin"), payload);
}

TEST_F(Archives, RefusedTransfersLoseNothing) {
  Container c(client, config({"sleep", "300"}));
  c.start();
  // Random bytes will do, because the container named below does not exist and the engine does not
  // get to unpack them. Two megabytes make it likely that the client is still sending when the
  // refusal arrives.
  write_file(dir / "big.tar", random_bytes(2 * 1024 * 1024));

  // The engine answers before it has read the body, and the answer wins.
  auto missing = unique("no-such-container");
  auto up = error_of(discard(client->request({.method = Method::put,
                                              .path = engine::path({"containers", missing, "archive"}),
                                              .query = {{"path", "/tmp"}},
                                              .body = engine::FileBody{dir / "big.tar"}})));
  EXPECT_EQ(up.status_code(), 404);
  EXPECT_EQ(up.engine_message(), "No such container: " + missing);

  auto no_file = error_of(discard(client->request({.method = Method::put,
                                                   .path = engine::path({"containers", c.id(), "archive"}),
                                                   .query = {{"path", "/tmp"}},
                                                   .body = engine::FileBody{dir / "absent.tar"}})));
  // The missing file is a local failure, so its kind tells it apart from an answer by the engine,
  // which would carry a status code.
  EXPECT_EQ(no_file.kind(), ErrorKind::file);

  // A refused download leaves the file that was there.
  write_file(dir / "keep.tar", "earlier");
  auto down = error_of(client->download(
      {.path = engine::path({"containers", c.id(), "archive"}), .query = {{"path", "/no/such/path"}}}, dir / "keep.tar"));
  EXPECT_EQ(down.status_code(), 404);
  // The refusal must reach neither the target nor a ".part" file, so the earlier content is read
  // back and the side file looked for.
  EXPECT_EQ(read_file(dir / "keep.tar"), "earlier");
  EXPECT_FALSE(std::filesystem::exists(dir / "keep.tar.part"));
}

// ---------------------------------------------------------------- limits

TEST_F(Dockerd, RequestLimitEndsALongWait) {
  Container c(client, config({"sleep", "300"}));
  c.start();
  auto started = std::chrono::steady_clock::now();
  // The container sleeps for 300 seconds, so the engine would hold this request far longer than
  // the limit. The lower bound below shows that the limit was not cut short, and two seconds leave
  // room for a busy machine.
  auto e = error_of(discard(client->json({.method = Method::post,
                                          .path = engine::path({"containers", c.id(), "wait"}),
                                          .timeout = 300ms})));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(e.kind(), ErrorKind::timeout);
  EXPECT_STREQ(e.what(), "Engine request timed out after 300 ms");
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 2s);
  // The client goes on working; the timed-out connection was not kept.
  EXPECT_EQ(run(client->json({.path = engine::path({"containers", c.id(), "json"})}))["State"]["Running"], true);
}

TEST_F(Dockerd, ConcurrentRequestsShareOneClient) {
  // All 32 requests are started before the first reply is collected, so they overlap on one
  // client. A request that failed would throw from get() and fail the test.
  std::vector<std::future<Json>> replies;
  for (int i = 0; i < 32; ++i)
    replies.push_back(asio::co_spawn(runtime::io(), client->json({.path = "/version", .versioned = false}),
                                     asio::use_future));
  for (auto& r : replies) EXPECT_EQ(r.get()["ApiVersion"], "1.41");
}

}  // namespace engine_client_cases
