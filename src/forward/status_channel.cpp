/*
 * Provides two links between threads: status messages from a sender that may block to an
 * asynchronous receiver, and a shutdown signal seen through a pipe. The two ends share a
 * StatusLink or a ShutdownLink. A message goes straight to a waiting handler, or into the single
 * slot until start_receive takes it. The destructors of the status ends set a flag that lets the
 * other side finish.
 */
#include "forward/status_channel.hpp"

#include <boost/asio/post.hpp>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace forward {

namespace channel_detail {

struct StatusLink {
  std::mutex mutex;
  std::condition_variable room;
  std::optional<StatusMessage> slot;
  bool sender_gone = false;
  bool receiver_gone = false;
  std::optional<StatusReceiver::Handler> waiter;
  boost::asio::any_io_executor waiter_executor;

  // Under the mutex: hands `value` to the waiting receiver on its executor.
  void complete(std::optional<StatusMessage> value) {
    auto handler = std::move(*waiter);
    waiter.reset();
    auto ex = std::move(waiter_executor);
    // Posted, not called: the mutex is held here, and a handler that calls start_receive again
    // would block on it.
    boost::asio::post(ex, [h = std::move(handler), v = std::move(value)]() mutable { std::move(h)(std::move(v)); });
  }
};

struct ShutdownLink {
  int read_fd = -1;
  int write_fd = -1;
  std::atomic<bool> signalled{false};
  ~ShutdownLink() {
    if (read_fd >= 0) ::close(read_fd);
    if (write_fd >= 0) ::close(write_fd);
  }
  void wake() {
    // Set before the write, so a thread woken by the pipe already sees the flag. The pipe does not
    // block; if it is full the byte is lost, but the descriptor is readable anyway.
    signalled = true;
    char byte = 1;
    [[maybe_unused]] auto n = ::write(write_fd, &byte, 1);
  }
};

}  // namespace channel_detail

using channel_detail::ShutdownLink;
using channel_detail::StatusLink;

StatusChannel make_status_channel() {
  auto link = std::make_shared<StatusLink>();
  return {StatusSender(link), StatusReceiver(link)};
}

StatusSender::~StatusSender() {
  if (!link_) return;
  std::lock_guard lock(link_->mutex);
  link_->sender_gone = true;
  // A message left in the slot survives: the next start_receive takes it, and the one after gets
  // none.
  if (link_->waiter && !link_->slot) link_->complete(std::nullopt);
}

bool StatusSender::send(StatusMessage message) {
  std::unique_lock lock(link_->mutex);
  // A first message without a waiter fills the slot and returns; a second blocks here until that
  // one is taken or the receiver goes.
  link_->room.wait(lock, [&] { return link_->receiver_gone || !link_->slot; });
  if (link_->receiver_gone) return false;
  if (link_->waiter)
    link_->complete(std::move(message));
  else
    link_->slot = std::move(message);
  return true;
}

bool StatusSender::try_send(StatusMessage message) {
  std::lock_guard lock(link_->mutex);
  if (link_->receiver_gone || link_->slot) return false;
  if (link_->waiter)
    link_->complete(std::move(message));
  else
    link_->slot = std::move(message);
  return true;
}

StatusReceiver::~StatusReceiver() {
  if (!link_) return;
  std::lock_guard lock(link_->mutex);
  link_->receiver_gone = true;
  link_->slot.reset();
  link_->room.notify_all();
}

void StatusReceiver::start_receive(boost::asio::any_io_executor executor, Handler handler) {
  std::lock_guard lock(link_->mutex);
  link_->waiter = std::move(handler);
  link_->waiter_executor = std::move(executor);
  if (link_->slot) {
    auto value = std::move(link_->slot);
    // A moved-from optional still holds a value; without the reset senders would go on waiting.
    link_->slot.reset();
    link_->room.notify_all();
    link_->complete(std::move(value));
  } else if (link_->sender_gone) {
    link_->complete(std::nullopt);
  }
}

ShutdownChannel make_shutdown_channel() {
  auto link = std::make_shared<ShutdownLink>();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create the shutdown pipe");
  link->read_fd = fds[0];
  link->write_fd = fds[1];
  return {ShutdownSender(link), ShutdownReceiver(link)};
}

ShutdownSender& ShutdownSender::operator=(ShutdownSender&& other) noexcept {
  // drop signals the link being replaced, which assigning a sender to itself must not do.
  if (this != &other) {
    drop();
    link_ = std::move(other.link_);
  }
  return *this;
}

ShutdownSender::~ShutdownSender() { drop(); }

void ShutdownSender::drop() {
  // Dropping the sender counts as a shutdown request; a moved-from sender has no link and does
  // nothing.
  if (link_) link_->wake();
  link_.reset();
}

void ShutdownSender::send() {
  if (link_) link_->wake();
}

ShutdownReceiver::~ShutdownReceiver() = default;
int ShutdownReceiver::fd() const { return link_->read_fd; }
bool ShutdownReceiver::signalled() const { return link_->signalled; }

}  // namespace forward
