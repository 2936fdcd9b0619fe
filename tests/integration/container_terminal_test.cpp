// Container terminals on both engines: a shell that answers what is typed,
// takes the size it is given and the user it is asked for, is replaced by a
// second open of the same container, and outlives nothing once closed.
#include "container_io_fixture.hpp"

#include "commands/terminal.hpp"
#include "util/log.hpp"

#include <mutex>
#include <thread>

namespace container_terminal_cases {

using namespace io_test;

class ContainerTerminal : public IoFixture {
 protected:
  void register_more(dispatch::CommandTable& t) override { commands::register_terminal_commands(t); }

  static std::string channel(std::uint32_t id) { return "__CHANNEL__:" + std::to_string(id); }

  // Everything channel `id` carried so far, as one text; every message is {data: [bytes]} and nothing else.
  std::string output(std::uint32_t id) {
    std::string bytes;
    for (const auto& d : page->deliveries()) {
      if (d.callback_id != id || !d.payload.contains("message")) continue;
      const Json& message = d.payload["message"];
      EXPECT_EQ(message.size(), 1u) << message.dump();
      for (const auto& b : message["data"]) bytes.push_back(static_cast<char>(b.get<int>()));
    }
    return bytes;
  }
  // Waits until channel `id` has carried `text` (after `from` bytes); false when it never does.
  bool wait_output(std::uint32_t id, const std::string& text, std::size_t from = 0, std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto out = output(id);
      if (out.size() > from && out.find(text, from) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "channel " << id << " never showed " << text << "; it showed: " << output(id);
    return false;
  }
  void type(const std::string& container, const std::string& text) {
    Json bytes = Json::array();
    for (unsigned char c : text) bytes.push_back(c);
    EXPECT_EQ(ok("handle_terminal_event", {{"event", {{"event", "input"}, {"data", {{"id", container}, {"data", bytes}}}}}}),
              Json(nullptr));
  }
  void close(const std::string& container) {
    EXPECT_EQ(ok("handle_terminal_event", {{"event", {{"event", "close"}, {"data", {{"id", container}}}}}}), Json(nullptr));
  }
  std::size_t sessions() {
    auto maps = engine_test::run(app->container_terminals->lock());
    return maps->sessions.size() + maps->exec_ids.size();
  }
};

TEST_P(ContainerTerminal, AShellAnswersWhatIsTypedAndTakesTheSizeItIsGiven) {
  auto id = run_container();
  EXPECT_EQ(ok("open_terminal", {{"containerId", id}, {"shell", "/bin/sh"}, {"user", nullptr}, {"channel", channel(1)}}),
            Json(nullptr));
  type(id, "echo $((6*7))\r");
  EXPECT_TRUE(wait_output(1, "\r\n42\r\n"));
  for (auto [rows, cols] : {std::pair{30, 100}, std::pair{24, 80}}) {
    EXPECT_EQ(ok("resize_terminal", {{"containerId", id}, {"height", rows}, {"width", cols}}), Json(nullptr));
    auto before = output(1).size();
    type(id, "stty size\r");
    EXPECT_TRUE(wait_output(1, fmt::format("\r\n{} {}\r\n", rows, cols), before));
  }
  // A character typed in two events arrives whole.
  auto before = output(1).size();
  type(id, "echo \xC3");
  type(id, "\xA9-ok\r");
  EXPECT_TRUE(wait_output(1, "\r\n\xC3\xA9-ok\r\n", before));
  close(id);
  EXPECT_EQ(sessions(), 0u);
}

TEST_P(ContainerTerminal, TheUserIsTakenAsGivenAndAMissingContainerIsTheEnginesError) {
  auto id = run_container();
  ok("open_terminal", {{"containerId", id}, {"shell", "/bin/sh"}, {"user", "nobody"}, {"channel", channel(1)}});
  type(id, "id -u\r");
  EXPECT_TRUE(wait_output(1, "\r\n65534\r\n"));
  close(id);
  auto missing = refused("open_terminal", {{"containerId", "tarnowick-no-such-container"}, {"shell", "/bin/sh"}, {"channel", channel(3)}});
  EXPECT_EQ(missing["type"], "DockerApiError");
  EXPECT_EQ(sessions(), 0u);
}

TEST_P(ContainerTerminal, ASecondOpenReplacesTheFirstSession) {
  auto id = run_container();
  ok("open_terminal", {{"containerId", id}, {"shell", "/bin/sh"}, {"channel", channel(1)}});
  type(id, "echo one-$((1+1))\r");
  EXPECT_TRUE(wait_output(1, "one-2"));
  ok("open_terminal", {{"containerId", id}, {"shell", "/bin/sh"}, {"channel", channel(2)}});
  auto first = output(1).size();
  type(id, "echo two-$((1+2))\r");
  EXPECT_TRUE(wait_output(2, "two-3"));
  EXPECT_EQ(output(1).find("two-3", first), std::string::npos);
  close(id);
  EXPECT_EQ(sessions(), 0u);
}

TEST_P(ContainerTerminal, TypingAfterTheShellEndedIsLoggedAndAnsweredWithNull) {
  std::mutex mutex;
  std::vector<std::string> lines;
  logging::set_feed([&](logging::Level, const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });
  auto id = run_container();
  ok("open_terminal", {{"containerId", id}, {"shell", "/bin/sh"}, {"channel", channel(1)}});
  type(id, "exit\r");
  // Podman closes the connection once the shell is gone, so a write fails (and is logged) at the latest
  // within a few; dockerd only half-closes it and takes the bytes on. Either way every input is
  // answered with null and the session stays.
  const bool closes = std::string(GetParam().name) == "podman";
  bool logged = false;
  for (auto deadline = std::chrono::steady_clock::now() + (closes ? 20s : 1s);
       !logged && std::chrono::steady_clock::now() < deadline;) {
    type(id, "echo still-there\r");
    std::lock_guard lock(mutex);
    for (const auto& l : lines) logged = logged || l.find("Failed to write to terminal input: ") != std::string::npos;
    if (!logged) std::this_thread::sleep_for(50ms);
  }
  logging::set_feed({});
  if (closes) {
    EXPECT_TRUE(logged);
  }
  EXPECT_EQ(sessions(), 2u) << "the session stays until it is closed";
  close(id);
  EXPECT_EQ(sessions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Engines, ContainerTerminal, ::testing::ValuesIn(kEngines), engine_name);

}  // namespace container_terminal_cases
