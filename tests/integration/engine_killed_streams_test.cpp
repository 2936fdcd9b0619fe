// An engine killed (SIGKILL) while the application follows its streams:
// events, a container's statistics and logs, an exec's output, and a pull.
// Every reader ends soon after, and a reply the engine cut short is a
// failure, never taken for the stream's normal end.
#include "events_private_dockerd.hpp"

#include "engine/api/exec.hpp"
#include "engine/api/images.hpp"
#include "engine/api/system.hpp"
#include "engine/error.hpp"
#include "engine/target.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <future>

namespace engine_killed_streams_cases {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using events_test::PrivateDockerd;

// How one followed stream ended.
struct Ending {
  std::size_t items = 0;        // documents or output pieces read before the end
  bool failed = false;          // an EngineError
  std::string message;
};

// Counts what arrives until the stream fails or ends; `first` is set at the first item.
template <class Stream>
asio::awaitable<Ending> follow(Stream stream, std::shared_ptr<std::atomic<bool>> first) {
  Ending out;
  try {
    while (auto item = co_await stream.next()) {
      ++out.items;
      first->store(true);
    }
  } catch (const engine::EngineError& e) {
    out.failed = true;
    out.message = e.what();
  }
  co_return out;
}

// A registry address that takes connections and never answers: a pull from it
// stays open inside the engine until the engine dies.
class SilentRegistry {
 public:
  SilentRegistry() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentRegistry() { ::close(fd_); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST(EngineKilled, EveryFollowedStreamEndsAndACutReplyIsAFailure) {
  std::string why;
  auto engine = PrivateDockerd::start(why);
  if (!engine) GTEST_SKIP() << why;
  auto client = engine->client();
  engine_test::Container busy(client, engine::Json{{"Image", engine_test::test_image()},
                                                   {"Cmd", {"sh", "-c", "while :; do echo tick; sleep 0.05; done"}}});
  busy.start();
  SilentRegistry registry;

  struct Followed {
    const char* name;
    std::shared_ptr<std::atomic<bool>> first = std::make_shared<std::atomic<bool>>(false);
    std::future<Ending> ending;
    bool expects_items = true;
  };
  std::vector<Followed> streams(5);
  auto spawn = [](auto task) { return asio::co_spawn(runtime::io(), std::move(task), asio::use_future); };

  streams[0].name = "events";
  auto events = engine_test::run(engine::api::events(*client, {}));
  streams[0].ending = spawn(follow(std::move(events), streams[0].first));
  streams[0].expects_items = false;  // nothing may happen before the kill

  streams[1].name = "stats";
  auto stats = engine_test::run(client->json_lines(
      {.path = engine::path({"containers", busy.id(), "stats"}), .query = {{"stream", "true"}}}));
  streams[1].ending = spawn(follow(std::move(stats), streams[1].first));

  streams[2].name = "logs";
  auto logs = engine_test::run(client->output(
      {.path = engine::path({"containers", busy.id(), "logs"}), .query = {{"follow", "1"}, {"stdout", "1"}}}, false));
  streams[2].ending = spawn(follow(std::move(logs), streams[2].first));

  streams[3].name = "exec";
  auto [exec_id, connection] =
      engine_test::start_exec(*client, busy.id(), {"sh", "-c", "while :; do echo exec; sleep 0.05; done"});
  streams[3].ending = spawn(follow(engine::api::exec_output(connection, false), streams[3].first));

  streams[4].name = "pull";
  auto pull = [](std::shared_ptr<engine::Client> c, std::string reference,
                 std::shared_ptr<std::atomic<bool>> first) -> asio::awaitable<Ending> {
    try {
      auto lines = co_await engine::api::pull_image(*c, std::move(reference), std::nullopt);
      co_return co_await follow(std::move(lines), first);
    } catch (const engine::EngineError& e) {
      co_return Ending{.failed = true, .message = e.what()};
    }
  };
  streams[4].ending = spawn(pull(client, registry.host() + "/stuck:1", streams[4].first));
  streams[4].expects_items = false;  // the engine waits for the registry

  for (auto& s : streams)
    if (s.expects_items)
      for (int i = 0; i < 200 && !s.first->load(); ++i) std::this_thread::sleep_for(50ms);
  for (auto& s : streams)
    if (s.expects_items) {
      ASSERT_TRUE(s.first->load()) << s.name << " gave nothing while the engine ran";
    }
  ASSERT_EQ(streams[4].ending.wait_for(0s), std::future_status::timeout) << "the pull ended before the engine died";

  engine->kill_engine();
  for (auto& s : streams) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(s.ending.wait_for(15s), std::future_status::ready) << "still waiting after the engine died";
    auto ending = s.ending.get();
    // A hijacked exec connection has no end of its own to miss: the engine's end is its end.
    if (std::string_view(s.name) != "exec") {
      EXPECT_TRUE(ending.failed) << "read as a normal end after " << ending.items;
    }
  }
}

}  // namespace engine_killed_streams_cases
