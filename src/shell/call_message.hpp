#pragma once
// Reading a message the page posts for a call: {key, id, cmd, options, args}
// or {..., bytes}. Every call the page can be answered for is answered, also
// when its text cannot be read: the envelope's first members (the page writes
// key, id and cmd before the arguments) are enough to say whom to answer.
#include "util/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct CallMessage {
  enum class Outcome {
    run,     // `message` is the call; `args_error` is a fault inside its arguments for the command to report
    refuse,  // answer call `id` with `error` and run nothing
    drop,    // nobody to answer: not the page's key (silently), or no readable id (`error` says why, for the log)
  };
  Outcome outcome = Outcome::drop;
  util::Json message;
  std::optional<std::string> args_error;
  std::uint64_t id = 0;
  std::string error;
};

// `key` is the launch key that every call of the application's pages carries.
CallMessage read_call_message(std::string_view text, std::string_view key);

}  // namespace shell
