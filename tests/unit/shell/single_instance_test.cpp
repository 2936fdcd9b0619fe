// One instance per identifier: a second start hands its command line to the
// first and gets no guard; another identifier or runtime folder is separate.
#include "shell/single_instance.hpp"
#include "../shell_support.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace single_instance_cases {

using shell::SecondStart;
using shell::SingleInstance;

// Starts several instances inside one process, with XDG_RUNTIME_DIR pointing at a private folder
// so that their sockets stay apart from a real one. Each acquire gets a callback from recorder
// that appends to received, and spin_until turns the default GLib main context until enough
// hand-overs have come in. A guard has to stay alive while other starts are tried, because its end
// frees the identifier.
class SingleInstanceGuard : public ::testing::Test {
 protected:
  shell_test::TempDir runtime;
  std::vector<SecondStart> received;
  void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
  auto recorder() {
    return [this](SecondStart s) { received.push_back(std::move(s)); };
  }
  void spin_until(std::size_t count) {
    // Microseconds on a clock that does not jump. The iteration below does not block, so the
    // deadline is checked on every turn; as nothing is returned, callers check the size of
    // received themselves.
    auto deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (received.size() < count && g_get_monotonic_time() < deadline)
      g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  }
};

TEST_F(SingleInstanceGuard, ASecondStartHandsOverArgsAndWorkingDirectory) {
  auto first = SingleInstance::acquire("test.app.one", {{"tarnowick"}, "/"}, recorder());
  ASSERT_TRUE(first);
  auto second = SingleInstance::acquire("test.app.one", {{"tarnowick", "--open", "x y"}, "/work/dir"}, recorder());
  EXPECT_FALSE(second);
  spin_until(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].args, (std::vector<std::string>{"tarnowick", "--open", "x y"}));
  EXPECT_EQ(received[0].cwd, "/work/dir");

  // Another identifier is another application.
  auto other = SingleInstance::acquire("test.app.two", {{"tarnowick"}, "/"}, recorder());
  EXPECT_TRUE(other);
}

TEST_F(SingleInstanceGuard, AfterTheFirstEndsTheNextStartIsFirstAgain) {
  auto first = SingleInstance::acquire("test.app.one", {{"a"}, "/"}, recorder());
  ASSERT_TRUE(first);
  first.reset();
  // Ending the guard also removes its socket file.
  EXPECT_FALSE(std::filesystem::exists(runtime / "test.app.one-sim.sock"));
  // A socket file left by an instance that died does not stand in the way.
  shell_test::write_file(runtime / "test.app.one-sim.sock", "stale");
  auto next = SingleInstance::acquire("test.app.one", {{"b"}, "/"}, recorder());
  EXPECT_TRUE(next);
  EXPECT_TRUE(received.empty());
}

TEST_F(SingleInstanceGuard, AnUnreadableHandOverIsIgnoredAndTheGuardKeepsServing) {
  auto first = SingleInstance::acquire("test.app.one", {{"a"}, "/"}, recorder());
  ASSERT_TRUE(first);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroed, so the path copied below without its terminator still ends in a null byte.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = (runtime / "test.app.one-sim.sock").string();
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Well-formed JSON of the wrong shape: args must be a list of strings, not a number.
  const char junk[] = "{\"args\": 5}";
  ASSERT_EQ(::write(fd, junk, sizeof junk - 1), static_cast<ssize_t>(sizeof junk - 1));
  ::shutdown(fd, SHUT_WR);
  char answer[8];
  // A result of 0 means the other side closed the connection without sending a byte.
  EXPECT_EQ(::read(fd, answer, sizeof answer), 0) << "an unreadable hand-over was confirmed";
  ::close(fd);
  EXPECT_FALSE(SingleInstance::acquire("test.app.one", {{"c"}, "/tmp"}, recorder()));
  spin_until(1);
  // Exactly one entry: the junk never reached the callback, and the valid start after it did.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].cwd, "/tmp");
}

}  // namespace single_instance_cases
