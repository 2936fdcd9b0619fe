#include "util/oneshot.hpp"

#include "util/nothrow_awaitable.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include <mutex>
#include <optional>
#include <stdexcept>

namespace util {

namespace asio = boost::asio;
using boost::system::error_code;

namespace oneshot_detail {

struct Shared {
  std::mutex mutex;
  std::optional<OneshotOutcome> outcome;
  bool receiver_alive = true;
  // The pending wait, with a number that tells a stale cancellation apart.
  // Move-constructed only: the type-erased handler wraps itself (endlessly)
  // when it is copied or move-assigned.
  struct Waiter {
    asio::any_io_executor executor;
    OneshotReceiver::Handler handler;
    Waiter(asio::any_io_executor ex, OneshotReceiver::Handler h) : executor(std::move(ex)), handler(std::move(h)) {}
    Waiter(Waiter&&) noexcept = default;
    Waiter& operator=(Waiter&&) = delete;
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
  };
  std::optional<Waiter> waiter;
  std::uint64_t wait_number = 0;

  // With the mutex held: records the outcome and takes the waiter out.
  std::optional<Waiter> settle(OneshotOutcome o) {
    if (outcome) return std::nullopt;
    outcome = o;
    auto w = std::move(waiter);
    waiter.reset();
    return w;
  }
};

}  // namespace oneshot_detail

namespace {
using Waiter = oneshot_detail::Shared::Waiter;
struct Invoke {
  OneshotReceiver::Handler handler;
  error_code ec;
  OneshotOutcome outcome;
  Invoke(OneshotReceiver::Handler h, error_code e, OneshotOutcome o) : handler(std::move(h)), ec(e), outcome(o) {}
  Invoke(Invoke&&) noexcept = default;
  Invoke(const Invoke&) = delete;
  void operator()() { std::move(handler)(ec, outcome); }
};
void complete(Waiter w, error_code ec, OneshotOutcome o) {
  asio::post(w.executor, Invoke(std::move(w.handler), ec, o));
}
}  // namespace

Oneshot make_oneshot() {
  auto shared = std::make_shared<oneshot_detail::Shared>();
  return Oneshot{OneshotSender(shared), OneshotReceiver(shared)};
}

// --- sender ---------------------------------------------------------------------------

OneshotSender& OneshotSender::operator=(OneshotSender&& other) noexcept {
  if (this != &other) {
    drop();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

OneshotSender::~OneshotSender() { drop(); }

bool OneshotSender::fire() {
  if (!shared_) return false;
  auto shared = std::move(shared_);
  std::unique_lock lk(shared->mutex);
  const bool listening = shared->receiver_alive;
  auto w = shared->settle(OneshotOutcome::fired);
  lk.unlock();
  if (w) complete(std::move(*w), {}, OneshotOutcome::fired);
  return listening;
}

void OneshotSender::drop() {
  if (!shared_) return;
  auto shared = std::move(shared_);
  std::unique_lock lk(shared->mutex);
  auto w = shared->settle(OneshotOutcome::dropped);
  lk.unlock();
  if (w) complete(std::move(*w), {}, OneshotOutcome::dropped);
}

// --- receiver -------------------------------------------------------------------------

OneshotReceiver& OneshotReceiver::operator=(OneshotReceiver&& other) noexcept {
  if (this != &other) {
    drop();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

OneshotReceiver::~OneshotReceiver() { drop(); }

void OneshotReceiver::drop() {
  if (!shared_) return;
  auto shared = std::move(shared_);
  std::lock_guard lk(shared->mutex);
  shared->receiver_alive = false;
  shared->waiter.reset();
}

bool OneshotReceiver::done() const {
  if (!shared_) return true;
  std::lock_guard lk(shared_->mutex);
  return shared_->outcome.has_value();
}

void OneshotReceiver::start_wait(asio::any_io_executor executor, Handler handler) {
  auto slot = asio::get_associated_cancellation_slot(handler);
  Waiter waiter{std::move(executor), std::move(handler)};
  if (!shared_) {
    complete(std::move(waiter), {}, OneshotOutcome::dropped);
    return;
  }
  std::unique_lock lk(shared_->mutex);
  if (shared_->outcome) {
    auto o = *shared_->outcome;
    lk.unlock();
    complete(std::move(waiter), {}, o);
    return;
  }
  if (shared_->waiter) throw std::logic_error("a one-shot signal has one wait at a time");
  const std::uint64_t number = ++shared_->wait_number;
  if (slot.is_connected()) {
    slot.assign([weak = std::weak_ptr<oneshot_detail::Shared>(shared_), number](asio::cancellation_type type) {
      if (type == asio::cancellation_type::none) return;
      auto shared = weak.lock();
      if (!shared) return;
      std::unique_lock lk(shared->mutex);
      if (!shared->waiter || shared->wait_number != number) return;
      auto h = std::move(*shared->waiter);
      shared->waiter.reset();
      lk.unlock();
      complete(std::move(h), asio::error::operation_aborted, OneshotOutcome::dropped);
    });
  }
  shared_->waiter.emplace(std::move(waiter));
}

asio::awaitable<OneshotOutcome> OneshotReceiver::turn_wait() {
  auto [ec, outcome] = co_await async_wait(util::nothrow_awaitable);
  co_return ec ? OneshotOutcome::dropped : outcome;
}

}  // namespace util
