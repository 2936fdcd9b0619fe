// The script engine's options reach the web processes through the environment,
// and an option the user set is theirs to keep.
#include "shell/script_engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace script_engine_cases {

// Checks that set_script_engine_options fills in each option the environment lacks and leaves
// alone one that is already there. The fixture records the variables before a test and puts them
// back afterwards, because the environment belongs to the whole test process and later tests would
// otherwise see the changes.
class ScriptEngineOptions : public ::testing::Test {
 protected:
  std::vector<std::optional<std::string>> saved;
  void SetUp() override {
    for (const auto& option : shell::kScriptEngineOptions) {
      const char* v = std::getenv(option.variable);
      saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  void TearDown() override {
    std::size_t i = 0;
    for (const auto& option : shell::kScriptEngineOptions) {
      // saved runs parallel to kScriptEngineOptions: entry i belongs to the i-th option, and one
      // that was absent is removed again.
      if (saved[i]) ::setenv(option.variable, saved[i]->c_str(), 1);
      else ::unsetenv(option.variable);
      ++i;
    }
  }
};

TEST_F(ScriptEngineOptions, SetWhenUnsetAndKeptWhenTheUserSetOne) {
  for (const auto& option : shell::kScriptEngineOptions) {
    SCOPED_TRACE(option.variable);
    struct Case {
      std::optional<std::string> before;
      std::string after;
    };
    for (const Case& c : {Case{std::nullopt, option.value}, Case{"6", "6"}}) {
      if (c.before) ::setenv(option.variable, c.before->c_str(), 1);
      else ::unsetenv(option.variable);
      shell::set_script_engine_options();
      const char* now = std::getenv(option.variable);
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now, c.after);
    }
  }
}

}  // namespace script_engine_cases
