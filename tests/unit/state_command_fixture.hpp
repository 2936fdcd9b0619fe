#pragma once
// A command table with the connection checks, the runtime commands and the
// current-container commands over a fresh AppState, called the way the shell
// calls it.
#include "commands/connection_checks.hpp"
#include "commands/container.hpp"
#include "commands/runtime.hpp"
#include "dispatch/command_table.hpp"
#include "command_call.hpp"
#include "state/app_state.hpp"

#include <gtest/gtest.h>

namespace state_test {

using testing_support::RecordingPage;

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    table.set_state(app);
    commands::register_connection_check_commands(table);
    commands::register_runtime_commands(table);
    commands::register_container_commands(table);
  }

  // Calls `name` and waits for its answer (at most 5 s).
  RecordingPage::Answer call(std::string name, dispatch::Json args = dispatch::Json::object()) {
    return testing_support::call_command(table, page, ++next_id_, std::move(name), std::move(args), std::chrono::seconds(5));
  }

  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  dispatch::CommandTable table;

 private:
  std::uint64_t next_id_ = 0;
};

}  // namespace state_test
