#pragma once
// What a command of the table takes and answers, as the codec reads and
// writes it. The front end's command names and types are generated from the
// signatures of the real table (scripts/command-contract), so a wrapper that
// sends a key the command does not read fails its type check.
#include "util/json_codec.hpp"

#include <string>
#include <vector>

namespace dispatch {

struct CommandArg {
  std::string key;
  json_codec::Shape shape;  // of the value when given; a channel's is a string
  bool optional = false;    // may be missing or null (a std::optional parameter)
  bool channel = false;     // a channel of the calling page, sent as "__CHANNEL__:ID"
};

struct CommandSignature {
  std::string name;
  std::vector<CommandArg> args;  // in declared order
  json_codec::Shape result;      // null for a command without a value
  bool described = true;         // false: a handler added without declared parameters
};

}  // namespace dispatch
