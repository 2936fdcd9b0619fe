#pragma once
// A command table with the connection checks, the runtime commands and the
// current-container commands over a fresh AppState, called the way the shell
// calls it.
#include "commands/connection_checks.hpp"
#include "commands/container.hpp"
#include "commands/runtime.hpp"
#include "dispatch/command_table.hpp"
#include "recording_page.hpp"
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
    dispatch::CommandCall c;
    c.name = std::move(name);
    c.args = std::move(args);
    c.call_id = ++next_id_;
    c.page = page;
    if (!dispatch::invoke_handler(table, std::move(c))) {
      ADD_FAILURE() << "not a command of the table";
      return {next_id_, false, nullptr};
    }
    auto a = page->wait_answer(next_id_);
    if (!a) ADD_FAILURE() << "no answer";
    return a.value_or(RecordingPage::Answer{next_id_, false, "no answer"});
  }

  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  dispatch::CommandTable table;

 private:
  std::uint64_t next_id_ = 0;
};

}  // namespace state_test
