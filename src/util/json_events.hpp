#pragma once
// Reading a large JSON text straight into records, without building its value:
// the strict reader's rules (a key given twice in one object fails, nothing
// deeper than kMaxJsonDepth, only white space after the value) with each part
// handed to a handler as it is read.
#include "util/json_reader.hpp"

#include <string>
#include <string_view>

namespace util {

class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  // Null, a boolean or a number, as a value of its own.
  virtual void scalar(const Json& value) = 0;
  virtual void string(std::string&& text) = 0;
  virtual void start_object() = 0;
  virtual void key(std::string&& name) = 0;
  virtual void end_object() = 0;
  virtual void start_array() = 0;
  virtual void end_array() = 0;
};

// Throws JsonError with the parser's message (line and column) or with what a
// handler threw.
void read_json_events(std::string_view text, JsonEvents& handler);

}  // namespace util
