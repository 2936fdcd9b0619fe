/*
 * Passes a call's answer to its page at most once. Copies of a CallReply point at one Shared,
 * whose answered flag decides which resolve or reject gets through. The answering methods differ
 * in the page method they call and in the success flag.
 */
#include "dispatch/call.hpp"

#include <atomic>

namespace dispatch {

struct CallReply::Shared {
  // A constructor of its own: clang 14 does not build aggregates from parentheses.
  Shared(std::shared_ptr<PageTarget> p, std::uint64_t id) : page(std::move(p)), call_id(id) {}
  std::shared_ptr<PageTarget> page;
  std::uint64_t call_id;
  std::atomic<bool> answered{false};
};

CallReply::CallReply(std::shared_ptr<PageTarget> page, std::uint64_t call_id)
    : shared_(std::make_shared<Shared>(std::move(page), call_id)) {}

void CallReply::resolve(Json value) {
  // exchange sets the flag and returns its old value in one step, so of two threads answering
  // together just one reads false and sends.
  if (!shared_->answered.exchange(true)) shared_->page->answer(shared_->call_id, true, std::move(value));
}

void CallReply::resolve_text(std::string json_text) {
  if (!shared_->answered.exchange(true)) shared_->page->answer_text(shared_->call_id, true, std::move(json_text));
}

void CallReply::resolve_pieces(std::vector<std::string> pieces) {
  if (!shared_->answered.exchange(true)) shared_->page->answer_pieces(shared_->call_id, true, std::move(pieces));
}

void CallReply::reject(Json value) {
  if (!shared_->answered.exchange(true)) shared_->page->answer(shared_->call_id, false, std::move(value));
}

}  // namespace dispatch
