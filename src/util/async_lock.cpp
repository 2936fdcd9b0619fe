#include "util/async_lock.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include <list>
#include <mutex>
#include <vector>

namespace util::lock_detail {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// A wait's handler with the executor it completes on. Move-constructed only:
// the type-erased handler wraps itself (endlessly) when it is copied or
// move-assigned.
struct Completion {
  asio::any_io_executor executor;
  FairQueue::Handler handler;

  Completion(asio::any_io_executor ex, FairQueue::Handler h) : executor(std::move(ex)), handler(std::move(h)) {}
  Completion(Completion&&) noexcept = default;
  Completion& operator=(Completion&&) = delete;
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
};

struct Invoke {
  FairQueue::Handler handler;
  error_code ec;
  Invoke(FairQueue::Handler h, error_code e) : handler(std::move(h)), ec(e) {}
  Invoke(Invoke&&) noexcept = default;
  Invoke(const Invoke&) = delete;
  void operator()() { std::move(handler)(ec); }
};

struct Waiter {
  Waiter(bool sh, Completion c) : shared(sh), completion(std::move(c)) {}
  bool shared;
  bool queued = true;  // false once granted or cancelled; guarded by Core::mutex
  Completion completion;
};

void complete(Completion c, error_code ec) {
  // Posted: never run inside the releasing caller.
  asio::post(c.executor, Invoke(std::move(c.handler), ec));
}

}  // namespace

struct FairQueue::Core {
  std::mutex mutex;
  std::size_t readers = 0;
  bool writer = false;
  std::list<std::shared_ptr<Waiter>> queue;

  bool can_take(bool shared) const { return shared ? !writer : (!writer && readers == 0); }
  void take(bool shared) {
    if (shared)
      ++readers;
    else
      writer = true;
  }

  // Grants from the front of the queue while the front can take the lock;
  // called with the mutex held, returns the handlers to complete.
  std::vector<Completion> grant_front() {
    std::vector<Completion> ready;
    while (!queue.empty() && can_take(queue.front()->shared)) {
      auto waiter = std::move(queue.front());
      queue.pop_front();
      waiter->queued = false;
      take(waiter->shared);
      ready.push_back(std::move(waiter->completion));
    }
    return ready;
  }
};

FairQueue::FairQueue() : core_(std::make_shared<Core>()) {}
FairQueue::~FairQueue() = default;

bool FairQueue::try_acquire(bool shared) {
  std::lock_guard lk(core_->mutex);
  if (!core_->queue.empty() || !core_->can_take(shared)) return false;
  core_->take(shared);
  return true;
}

void FairQueue::acquire(bool shared, asio::any_io_executor executor, Handler handler) {
  auto slot = asio::get_associated_cancellation_slot(handler);
  Completion completion{std::move(executor), std::move(handler)};
  std::unique_lock lk(core_->mutex);
  if (core_->queue.empty() && core_->can_take(shared)) {
    core_->take(shared);
    lk.unlock();
    complete(std::move(completion), {});
    return;
  }
  auto waiter = std::make_shared<Waiter>(shared, std::move(completion));
  if (slot.is_connected()) {
    // The handler may run after the wait ended (the slot outlives it); it then
    // finds the waiter no longer queued and does nothing.
    slot.assign([core = core_, weak = std::weak_ptr<Waiter>(waiter)](asio::cancellation_type type) {
      if (type == asio::cancellation_type::none) return;
      auto w = weak.lock();
      if (!w) return;
      std::unique_lock lk(core->mutex);
      if (!w->queued) return;
      w->queued = false;
      core->queue.remove(w);
      Completion h = std::move(w->completion);
      // A reader that waited behind this writer may go now.
      auto ready = core->grant_front();
      lk.unlock();
      complete(std::move(h), asio::error::operation_aborted);
      for (auto& r : ready) complete(std::move(r), {});
    });
  }
  core_->queue.push_back(std::move(waiter));
}

void FairQueue::release(bool shared) {
  std::unique_lock lk(core_->mutex);
  if (shared)
    --core_->readers;
  else
    core_->writer = false;
  auto ready = core_->grant_front();
  lk.unlock();
  for (auto& r : ready) complete(std::move(r), {});
}

}  // namespace util::lock_detail
