/*
 * Keeps the command rows by name, hands each call to its row's handler and runs task commands.
 * invoke_handler finds the row and passes on the call with a new CallReply; a task row's handler
 * then reaches spawn_task, which starts run_started on the runtime. Exceptions from task and
 * synchronous bodies end in reject_unexpected.
 */
#include "dispatch/command_table.hpp"

#include "util/log.hpp"
#include "util/runtime.hpp"

#include <stdexcept>

namespace dispatch {

void CommandTable::add(std::string name, Handler handler) { add_row(std::move(name), Row{std::move(handler), {}, nullptr}); }

void CommandTable::add_row(std::string name, Row row) {
  auto [it, inserted] = rows_.emplace(std::move(name), std::move(row));
  // name has been moved from by now, so the message takes the key from the row already in the map.
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

const Handler* CommandTable::find(const std::string& name) const {
  auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second.handler;
}

std::vector<CommandSignature> CommandTable::signatures(json_codec::TypeCatalog& catalog) const {
  std::vector<CommandSignature> out;
  out.reserve(rows_.size());
  for (const auto& [name, row] : rows_) {
    CommandSignature& s = out.emplace_back();
    s.name = name;
    if (row.describe)
      row.describe(catalog, row.keys, s);
    else
      s.described = false;
  }
  return out;
}

bool invoke_handler(const CommandTable& table, CommandCall call) {
  const Handler* handler = table.find(call.name);
  if (!handler) return false;
  // Built before the call is moved into the handler, because it needs the call's page and id.
  CallReply reply(call.page, call.call_id);
  (*handler)(std::move(call), std::move(reply));
  return true;
}

namespace detail {

namespace {

// The parameters are taken by value so that they live in the coroutine frame: start receives the
// spec as a raw pointer and the slot, call and reply by reference, and the awaited work still uses
// reply.
boost::asio::awaitable<void> run_started(StartTask start, std::shared_ptr<const void> spec,
                                         std::shared_ptr<const CommandTable::StateSlot> slot, CommandCall call,
                                         CallReply reply) {
  std::exception_ptr failure;
  try {
    if (auto work = start(spec.get(), *slot, call, reply)) co_await std::move(*work);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reject_unexpected(reply, call.name, failure);
}

}  // namespace

void spawn_task(StartTask start, std::shared_ptr<const void> spec, std::shared_ptr<const CommandTable::StateSlot> slot,
                CommandCall call, CallReply reply) {
  runtime::spawn(run_started(start, std::move(spec), std::move(slot), std::move(call), std::move(reply)));
}

void reject_unexpected(CallReply& reply, std::string_view command, std::exception_ptr failure) {
  std::string what = "unknown failure";
  try {
    // Rethrowing lets the handlers sort the failure by type; a thrown int, for example, matches
    // neither of the first two and keeps "unknown failure".
    std::rethrow_exception(failure);
  } catch (const AppError& e) {
    // Thrown rather than returned: still the command's own error.
    reply.reject(serialize_app_error(e));
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  logging::error("tarnowick_lib::dispatch", "command {} failed unexpectedly: {}", command, what);
  reply.reject(serialize_app_error(AppError::internal_server_error(what)));
}

}  // namespace detail
}  // namespace dispatch
