#include "dispatch/command_table.hpp"

#include "util/log.hpp"

#include <stdexcept>

namespace dispatch {

void CommandTable::add(std::string name, Handler handler) {
  auto [it, inserted] = handlers_.emplace(std::move(name), std::move(handler));
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

const Handler* CommandTable::find(const std::string& name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

bool invoke_handler(const CommandTable& table, CommandCall call) {
  const Handler* handler = table.find(call.name);
  if (!handler) return false;
  CallReply reply(call.page, call.call_id);
  (*handler)(std::move(call), std::move(reply));
  return true;
}

namespace detail {

void reject_unexpected(CallReply& reply, std::string_view command, std::exception_ptr failure) {
  std::string what = "unknown failure";
  try {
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
