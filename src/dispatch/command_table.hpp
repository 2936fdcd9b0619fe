#pragma once
// The application's command table and its dispatcher. Calls whose name starts
// with "plugin:" never come here; they belong to the shell's facilities.
#include "dispatch/page_target.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace dispatch {

// One call from a page, taken over by the dispatcher.
struct CommandCall {
  std::string name;
  Json args = Json::object();
  std::optional<std::string> bytes;  // a raw-bytes payload instead of arguments
  std::uint64_t call_id = 0;
  std::shared_ptr<PageTarget> page;
};

// Answers a call once; later answers are dropped.
class CallReply {
 public:
  CallReply(std::shared_ptr<PageTarget> page, std::uint64_t call_id);
  void resolve(Json value);
  void reject(Json value);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

using Handler = std::function<void(CommandCall call, CallReply reply)>;

class CommandTable {
 public:
  // Throws std::logic_error when the name is taken: a name has one handler.
  void add(std::string name, Handler handler);
  const Handler* find(const std::string& name) const;
  std::size_t size() const { return handlers_.size(); }

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

// True when the name is a row of the table (the command then answers the call);
// false leaves the call to the shell, which rejects it as not found.
bool invoke_handler(const CommandTable& table, CommandCall call);

}  // namespace dispatch
