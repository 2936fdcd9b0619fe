#pragma once
// A one-shot signal without data: a sender fires it at most once, a receiver
// waits for it. The wait ends when the signal fires or when the sender is
// dropped unfired; firing after the receiver is gone does nothing. A waiting
// receiver can be cancelled through the operation's cancellation slot (the
// loser of `work || receiver.wait()`).
//
//   auto [tx, rx] = util::make_oneshot();
//   register_channel(state, ChannelKind::Logs, id, std::move(tx));
//   co_await (stream_logs() || rx.wait());
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <memory>
#include <utility>

namespace util {

namespace oneshot_detail {
struct Shared;
}

enum class OneshotOutcome {
  fired,    // the sender fired
  dropped,  // the sender was dropped without firing
};

class OneshotSender {
 public:
  OneshotSender() = default;  // fires nothing
  explicit OneshotSender(std::shared_ptr<oneshot_detail::Shared> shared) : shared_(std::move(shared)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept;
  ~OneshotSender();

  // Delivers the signal; the sender is used up. False when the receiver was
  // already gone (or the sender was empty); nothing else happens then.
  bool fire();
  // True while the sender can still fire.
  bool valid() const { return shared_ != nullptr; }

 private:
  void drop();
  std::shared_ptr<oneshot_detail::Shared> shared_;
};

class OneshotReceiver {
 public:
  using Handler = boost::asio::any_completion_handler<void(boost::system::error_code, OneshotOutcome)>;

  OneshotReceiver() = default;
  explicit OneshotReceiver(std::shared_ptr<oneshot_detail::Shared> shared) : shared_(std::move(shared)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&& other) noexcept;
  ~OneshotReceiver();

  // True once the signal fired or its sender was dropped.
  bool done() const;

  // Ends once done(); one wait at a time.
  template <class Token>
  auto async_wait(Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, OneshotOutcome)>(
        [this](auto handler) {
          boost::asio::any_io_executor ex = boost::asio::get_associated_executor(handler, boost::asio::system_executor());
          start_wait(std::move(ex), Handler(std::move(handler)));
        },
        token);
  }
  boost::asio::awaitable<OneshotOutcome> wait() { return async_wait(boost::asio::use_awaitable); }
  // The same wait for the losing side of `next_item() || receiver.turn_wait()` in a loop that
  // runs once per item: a cancelled wait ends without throwing (and reads as `dropped`), since an
  // exception unwound on every turn costs more than the turn's work.
  boost::asio::awaitable<OneshotOutcome> turn_wait();

 private:
  void start_wait(boost::asio::any_io_executor executor, Handler handler);
  void drop();
  std::shared_ptr<oneshot_detail::Shared> shared_;
};

struct Oneshot {
  OneshotSender sender;
  OneshotReceiver receiver;
};
Oneshot make_oneshot();

}  // namespace util
