#pragma once
// A stream of messages from the core to one page callback. Each message gets
// the next index; when the last holder lets go (or calls close), the end mark
// {end: true, index: n} tells the page how many messages there were.
#include "dispatch/page_target.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace dispatch {

class Channel {
 public:
  Channel(std::shared_ptr<PageTarget> page, std::uint32_t id);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  std::uint32_t id() const { return id_; }
  // False when the message cannot reach the page: the channel was closed, or the
  // page that made it has gone (a stream should then end).
  bool send(Json message);
  bool send_bytes(std::string bytes);
  // A message written as JSON text by write_message straight into what goes to the
  // page, so a large one never exists as a value and its text exists once. size_hint bytes are reserved first: a hint
  // above the message's size costs nothing, as pages never written are never touched.
  bool send_written(std::size_t size_hint, const std::function<void(std::string&)>& write_message);
  // The messages sent that the page has not run yet (see PageTarget::in_flight); none once the
  // page has gone, so that a stream waiting for it sends, fails and ends.
  std::size_t in_flight() const { return page_->gone() ? 0 : page_->in_flight(); }
  // Sends the end mark now; later sends are dropped.
  void close();

  // "__CHANNEL__:<decimal id>" as the page serialises a channel object; digits
  // only (an optional "+" sign, as the reader of unsigned numbers accepts),
  // fitting 32 bits.
  static std::optional<std::uint32_t> parse_reference(std::string_view text);

 private:
  std::shared_ptr<PageTarget> page_;
  std::uint32_t id_;
  std::mutex mutex_;  // keeps indices and the end mark in delivery order
  std::uint32_t next_ = 0;
  bool closed_ = false;
};

// Sends `message` when there is a channel: a caller that wants no progress passes none.
inline void send_if_any(const std::shared_ptr<Channel>& channel, Json message) {
  if (channel) channel->send(std::move(message));
}

}  // namespace dispatch
