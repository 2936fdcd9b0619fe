#pragma once
// The two channels between a forward's thread and its caller.
//
// Status: room for one message. The forward's thread sends and waits while
// the previous message is unread; the caller's coroutine receives. The
// channel ends when the sender is gone (after its last message has been
// taken); a send fails once the receiver is gone.
//
// Shutdown: one message without data, or the sender's drop, wakes the
// forward's poll loop through a pipe.
#include "forward/forward_error.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <optional>

namespace forward {

namespace channel_detail {
struct StatusLink;
struct ShutdownLink;
}  // namespace channel_detail

class StatusSender {
 public:
  explicit StatusSender(std::shared_ptr<channel_detail::StatusLink> link) : link_(std::move(link)) {}
  StatusSender(StatusSender&&) noexcept = default;
  ~StatusSender();
  // Waits for room; false when the receiver is gone.
  bool send(StatusMessage message);
  // Never waits: false when the receiver is gone or the last message is unread.
  bool try_send(StatusMessage message);

 private:
  std::shared_ptr<channel_detail::StatusLink> link_;
};

class StatusReceiver {
 public:
  using Handler = boost::asio::any_completion_handler<void(std::optional<StatusMessage>)>;

  explicit StatusReceiver(std::shared_ptr<channel_detail::StatusLink> link) : link_(std::move(link)) {}
  StatusReceiver(StatusReceiver&&) noexcept = default;
  StatusReceiver& operator=(StatusReceiver&&) noexcept = default;
  ~StatusReceiver();

  // The next message; none once the sender is gone and nothing is left. One receive at a time.
  template <class Token>
  auto async_receive(Token&& token) {
    return boost::asio::async_initiate<Token, void(std::optional<StatusMessage>)>(
        [this](auto handler) {
          boost::asio::any_io_executor ex = boost::asio::get_associated_executor(handler, boost::asio::system_executor());
          start_receive(std::move(ex), Handler(std::move(handler)));
        },
        token);
  }
  boost::asio::awaitable<std::optional<StatusMessage>> receive() { return async_receive(boost::asio::use_awaitable); }

 private:
  void start_receive(boost::asio::any_io_executor executor, Handler handler);
  std::shared_ptr<channel_detail::StatusLink> link_;
};

struct StatusChannel {
  StatusSender sender;
  StatusReceiver receiver;
};
StatusChannel make_status_channel();

class ShutdownSender {
 public:
  explicit ShutdownSender(std::shared_ptr<channel_detail::ShutdownLink> link) : link_(std::move(link)) {}
  ShutdownSender(ShutdownSender&&) noexcept = default;
  ShutdownSender& operator=(ShutdownSender&&) noexcept;
  ~ShutdownSender();
  // Asks the forward to end; a forward that has ended already is no error.
  void send();

 private:
  void drop();
  std::shared_ptr<channel_detail::ShutdownLink> link_;
};

class ShutdownReceiver {
 public:
  explicit ShutdownReceiver(std::shared_ptr<channel_detail::ShutdownLink> link) : link_(std::move(link)) {}
  ShutdownReceiver(ShutdownReceiver&&) noexcept = default;
  ~ShutdownReceiver();
  // Readable when a message came or the sender is gone.
  int fd() const;
  // True when a message came or the sender is gone.
  bool signalled() const;

 private:
  std::shared_ptr<channel_detail::ShutdownLink> link_;
};

struct ShutdownChannel {
  ShutdownSender sender;
  ShutdownReceiver receiver;
};
ShutdownChannel make_shutdown_channel();

}  // namespace forward
