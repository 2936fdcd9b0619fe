#pragma once
// The application's command table and its dispatcher. Calls whose name starts
// with "plugin:" never come here; they belong to the shell's facilities.
//
// A command module registers each command with its parameters and its body:
//
//   table.add_task("cancel_pull_image", params<std::string>("taskId"),
//                  [](AppState& state, std::string task_id) -> boost::asio::awaitable<Result<void>> { ... });
//
// A task command runs on the runtime: its parameters are read there, in
// declared order; the first that fails rejects the call and the body does not
// run. The body's first parameter is the application state when it takes one
// (the instance given to set_state), then the declared parameters. Its outcome
// answers the call: a value as JSON (null for Result<void>), an AppError as
// {type, message}, a TextError as a JSON text. A body that throws anything
// else is logged and rejected as InternalServerError. A synchronous command
// (add_sync) does the same on the calling thread before invoke_handler returns.
#include "dispatch/app_error.hpp"
#include "dispatch/args.hpp"
#include "dispatch/call.hpp"
#include "dispatch/result.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

namespace dispatch {

using Handler = std::function<void(CommandCall call, CallReply reply)>;

class CommandTable {
 public:
  // Throws std::logic_error when the name is taken: a name has one handler.
  void add(std::string name, Handler handler);

  // F: (State&, Ts...) or (Ts...) -> boost::asio::awaitable<Result<R, E>>
  template <class... Ts, class F>
  void add_task(std::string name, Params<Ts...> params, F body);
  // F: (State&, Ts...) or (Ts...) -> Result<R, E>; runs on the calling thread.
  template <class... Ts, class F>
  void add_sync(std::string name, Params<Ts...> params, F body);

  // The state handed to the bodies; set before the first call arrives.
  template <class State>
  void set_state(std::shared_ptr<State> state);

  const Handler* find(const std::string& name) const;
  std::size_t size() const { return handlers_.size(); }

  struct StateSlot {
    std::shared_ptr<void> state;
    const std::type_info* type = nullptr;
  };

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
  std::shared_ptr<StateSlot> state_ = std::make_shared<StateSlot>();
};

// True when the name is a row of the table (the command then answers the call);
// false leaves the call to the shell, which rejects it as not found.
bool invoke_handler(const CommandTable& table, CommandCall call);

}  // namespace dispatch

#include "dispatch/command_glue.hpp"
