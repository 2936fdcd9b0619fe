// The collector's thread count reaches the web processes through the
// environment, and a count the user set is theirs to keep.
#include "shell/script_engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class CollectorThreads : public ::testing::Test {
 protected:
  std::optional<std::string> saved;
  void SetUp() override {
    if (const char* v = std::getenv(shell::kCollectorThreadsVariable)) saved = v;
  }
  void TearDown() override {
    if (saved) ::setenv(shell::kCollectorThreadsVariable, saved->c_str(), 1);
    else ::unsetenv(shell::kCollectorThreadsVariable);
  }
};

TEST_F(CollectorThreads, SetWhenUnsetAndKeptWhenTheUserSetOne) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  for (const Case& c : {Case{std::nullopt, shell::kCollectorThreads}, Case{"6", "6"}}) {
    if (c.before) ::setenv(shell::kCollectorThreadsVariable, c.before->c_str(), 1);
    else ::unsetenv(shell::kCollectorThreadsVariable);
    shell::limit_collector_threads();
    const char* now = std::getenv(shell::kCollectorThreadsVariable);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, c.after);
  }
}

}  // namespace
