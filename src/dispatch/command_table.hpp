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
//
// Each row also keeps its signature: the parameter keys and the types of the
// parameters and of the body's value, taken from the registration itself.
#include "dispatch/app_error.hpp"
#include "dispatch/args.hpp"
#include "dispatch/call.hpp"
#include "dispatch/command_signature.hpp"
#include "dispatch/result.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace dispatch {

using Handler = std::function<void(CommandCall call, CallReply reply)>;

class CommandTable {
 public:
  // Throws std::logic_error when the name is taken: a name has one handler.
  // A row added this way has no signature (CommandSignature::described is false).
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
  std::size_t size() const { return rows_.size(); }

  // Every row's signature, in name order; the named types they reach are
  // described once in `catalog`.
  std::vector<CommandSignature> signatures(json_codec::TypeCatalog& catalog) const;

  struct StateSlot {
    std::shared_ptr<void> state;
    const std::type_info* type = nullptr;
  };
  // Fills in the arguments and result of a signature from the declared keys.
  using Describe = void (*)(json_codec::TypeCatalog&, const std::vector<std::string>& keys, CommandSignature& out);

 private:
  struct Row {
    Handler handler;
    std::vector<std::string> keys;
    Describe describe = nullptr;
  };
  void add_row(std::string name, Row row);

  std::map<std::string, Row, std::less<>> rows_;
  std::shared_ptr<StateSlot> state_ = std::make_shared<StateSlot>();
};

// True when the name is a row of the table (the command then answers the call);
// false leaves the call to the shell, which rejects it as not found.
bool invoke_handler(const CommandTable& table, CommandCall call);

}  // namespace dispatch

#include "dispatch/command_glue.hpp"
