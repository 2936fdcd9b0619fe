#pragma once
// A command called the way the page calls it: through the table, as one call
// of a recording page, its answer awaited.
#include "recording_page.hpp"

#include "dispatch/command_table.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace testing_support {

// Sends `name` with `args` as call `call_id` of `page`; false, with a failure
// noted, when the table has no such command.
inline bool send_command(dispatch::CommandTable& table, const std::shared_ptr<RecordingPage>& page,
                         std::uint64_t call_id, std::string name, dispatch::Json args) {
  dispatch::CommandCall c;
  c.name = name;
  c.args = std::move(args);
  c.call_id = call_id;
  c.page = page;
  if (dispatch::invoke_handler(table, std::move(c))) return true;
  ADD_FAILURE() << name << " is not a command of the table";
  return false;
}

// The call and its answer within `limit`; without one, a failure is noted and
// the answer is {call_id, false, "no answer"}.
inline RecordingPage::Answer call_command(dispatch::CommandTable& table, const std::shared_ptr<RecordingPage>& page,
                                          std::uint64_t call_id, std::string name, dispatch::Json args,
                                          std::chrono::seconds limit) {
  std::optional<RecordingPage::Answer> answer;
  if (send_command(table, page, call_id, name, std::move(args))) answer = page->wait_answer(call_id, limit);
  if (!answer) ADD_FAILURE() << "no answer to " << name;
  return answer.value_or(RecordingPage::Answer{call_id, false, "no answer"});
}

}  // namespace testing_support
