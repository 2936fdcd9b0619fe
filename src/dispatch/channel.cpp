/*
 * Numbers messages and delivers them to a page callback as JSON, JSON text or bytes. The send
 * methods share next_ and deliver under mutex_, so indices go out in order. close, also run by the
 * destructor, sends the end mark once and makes later sends return false.
 */
#include "dispatch/channel.hpp"

#include <charconv>
#include <string>

namespace dispatch {

Channel::Channel(std::shared_ptr<PageTarget> page, std::uint32_t id) : page_(std::move(page)), id_(id) {}

Channel::~Channel() { close(); }

bool Channel::send(Json message) {
  std::lock_guard lock(mutex_);
  if (closed_ || page_->gone()) return false;
  page_->deliver(id_, Json{{"index", next_++}, {"message", std::move(message)}});
  return true;
}

bool Channel::send_written(std::size_t size_hint, const std::function<void(std::string&)>& write_message) {
  std::lock_guard lock(mutex_);
  if (closed_ || page_->gone()) return false;
  std::string payload = "{\"index\":" + std::to_string(next_++) + ",\"message\":";
  payload.reserve(payload.size() + size_hint + 1);
  // Runs with mutex_ held, so write_message must not send on or close this same channel: that
  // would lock the mutex twice on one thread.
  write_message(payload);
  payload += '}';
  page_->deliver_text(id_, std::move(payload));
  return true;
}

bool Channel::send_bytes(std::string bytes) {
  std::lock_guard lock(mutex_);
  if (closed_ || page_->gone()) return false;
  page_->deliver_bytes(id_, next_++, std::move(bytes));
  return true;
}

void Channel::close() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  // next_ equals the number of messages so far: after indices 0, 1 and 2 the end mark carries 3.
  page_->deliver(id_, Json{{"end", true}, {"index", next_}});
}

std::optional<std::uint32_t> Channel::parse_reference(std::string_view text) {
  constexpr std::string_view prefix = "__CHANNEL__:";
  if (!text.starts_with(prefix)) return std::nullopt;
  std::string_view digits = text.substr(prefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // from_chars stops at the first non-digit, so "12a" leaves end short of the text, while
  // "4294967296" sets ec because it exceeds 32 bits.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

}  // namespace dispatch
