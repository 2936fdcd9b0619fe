#include "dispatch/command_table.hpp"

#include <atomic>
#include <stdexcept>

namespace dispatch {

struct CallReply::Shared {
  std::shared_ptr<PageTarget> page;
  std::uint64_t call_id;
  std::atomic<bool> answered{false};
};

CallReply::CallReply(std::shared_ptr<PageTarget> page, std::uint64_t call_id)
    : shared_(std::make_shared<Shared>(std::move(page), call_id)) {}

void CallReply::resolve(Json value) {
  if (!shared_->answered.exchange(true)) shared_->page->answer(shared_->call_id, true, std::move(value));
}

void CallReply::reject(Json value) {
  if (!shared_->answered.exchange(true)) shared_->page->answer(shared_->call_id, false, std::move(value));
}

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

}  // namespace dispatch
