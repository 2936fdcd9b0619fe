#pragma once
// A command table with the container commands (the current container among
// them), process, statistics, upgrade, image, build and tunnel commands over a fresh
// AppState, called the way the shell calls them. The current
// connection is a socket that nothing listens on until a test points it at
// an engine, so a call that got past its arguments fails to connect.
#include "commands/backup.hpp"
#include "commands/build.hpp"
#include "commands/container.hpp"
#include "commands/image.hpp"
#include "commands/stats.hpp"
#include "commands/top.hpp"
#include "commands/tunnel.hpp"
#include "commands/upgrade.hpp"
#include "dispatch/command_table.hpp"
#include "command_call.hpp"
#include "state/app_state.hpp"
#include "state/client_registry.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace container_test {

using testing_support::RecordingPage;
using Json = dispatch::Json;

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    table.set_state(app);
    commands::register_container_commands(table);
    commands::register_top_commands(table);
    commands::register_stats_commands(table);
    commands::register_upgrade_commands(table);
    commands::register_backup_commands(table);
    commands::register_image_commands(table);
    commands::register_build_commands(table);
    commands::register_tunnel_commands(table);
    use_engine("/nonexistent/tarnowick-test.sock");
  }

  void use_engine(const std::string& socket) {
    auto done = boost::asio::co_spawn(runtime::io(),
                                      state::set_current_client(*app, state::LocalClient{"LOCALHOST", socket}),
                                      boost::asio::use_future);
    done.get();
  }

  // Calls `name` and waits for its answer.
  RecordingPage::Answer call(std::string name, Json args = Json::object(),
                             std::chrono::seconds limit = std::chrono::seconds(5)) {
    std::uint64_t id = start(std::move(name), std::move(args));
    return wait(id, limit);
  }

  // Sends the call without waiting; wait() takes its answer.
  std::uint64_t start(std::string name, Json args = Json::object()) {
    testing_support::send_command(table, page, ++next_id_, std::move(name), std::move(args));
    return next_id_;
  }

  RecordingPage::Answer wait(std::uint64_t id, std::chrono::seconds limit = std::chrono::seconds(5)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto a = page->wait_answer(id)) return *a;
    }
    ADD_FAILURE() << "no answer within " << limit.count() << " s";
    return {id, false, "no answer"};
  }

  // The messages delivered on channel `callback`, in order, without the end mark.
  std::vector<Json> messages(std::uint32_t callback) {
    return page->channel_messages(callback);
  }

  static std::string channel(std::uint32_t callback) { return "__CHANNEL__:" + std::to_string(callback); }

  std::shared_ptr<state::AppState> app = std::make_shared<state::AppState>(state::make_app_state());
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  dispatch::CommandTable table;

 private:
  std::uint64_t next_id_ = 0;
};

}  // namespace container_test
