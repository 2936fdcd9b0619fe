/*
 * Answers DNS queries on a loopback UDP port for the domains of registered port forwards. Changes
 * to the records or the configuration run under the table's async lock and publish a fresh lookup
 * view; the responder task reads the latest view for each datagram and never takes the table lock.
 * That split matters because a stop waits for the task while holding that lock. The first record
 * starts the server, removing the last one stops it, and set_config moves it to another port or
 * restarts it for a new suffix.
 */
#include "state/dns_responder.hpp"

#include "dispatch/app_error.hpp"
#include "services/dns_message.hpp"
#include "util/log.hpp"
#include "util/nothrow_awaitable.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <exception>
#include <mutex>
#include <variant>
#include <vector>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace state {

namespace asio = boost::asio;
using asio::awaitable;
using asio::ip::udp;
using dispatch::AppError;
using dispatch::Result;
using error_code = boost::system::error_code;
using namespace asio::experimental::awaitable_operators;

// The view each change publishes and the task reads, once per datagram.
struct DnsResponder::ViewSlot {
  // Guards the pointer only. A published view is not modified again, so a reader can go on using
  // its copy after unlocking, even when a newer view has replaced it.
  std::mutex mutex;
  std::shared_ptr<const DnsLookupView> view = std::make_shared<DnsLookupView>();
  std::shared_ptr<const DnsLookupView> get() {
    std::lock_guard lock(mutex);
    return view;
  }
  void set(std::shared_ptr<const DnsLookupView> next) {
    std::lock_guard lock(mutex);
    view = std::move(next);
  }
};

// A running responder task and the socket it answers on.
struct DnsResponder::Server {
  std::shared_ptr<udp::socket> socket;
  std::uint16_t port = 0;
  util::OneshotSender stop;
  // Completes once serve_dns drops the matching sender; a stop waits for it before the socket is
  // closed or reused.
  util::OneshotReceiver ended;
  std::shared_ptr<std::string> failure = std::make_shared<std::string>();  // why the task ended on its own
};

namespace {

constexpr std::string_view kTarget = "tarnowick_lib::commands::k8s::dns";
// The receive buffer; one byte more shows a datagram that did not fit, which gets no reply.
constexpr std::size_t kBuffer = 4096;
// Datagrams answered in one go before the task lets other work run.
constexpr int kBurst = 64;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  // Only A to Z change, 'A' (65) to 'a' (97); bytes outside ASCII stay as they are.
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// For example, "api", "shop" and "cluster.test" give "api.shop.cluster.test".
std::string domain_of(std::string_view target, std::string_view ns, std::string_view suffix) {
  return fmt::format("{}.{}.{}", target, ns, suffix);
}

std::string address_text(std::uint16_t port) { return fmt::format("127.0.0.1:{}", port); }

// A UDP socket bound to 127.0.0.1:port, or the system's error (logged).
std::variant<std::shared_ptr<udp::socket>, error_code> bind_udp(std::uint16_t port) {
  auto socket = std::make_shared<udp::socket>(runtime::io());
  error_code ec;
  socket->open(udp::v4(), ec);
  // Each step runs only while ec is clear, so the error returned is that of the first step that
  // failed.
  if (!ec) socket->bind(udp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  // The receive loop drains the socket until would_block; on a blocking socket the call after the
  // last datagram would hold the thread.
  if (!ec) socket->non_blocking(true, ec);
  if (ec) {
    logging::warn(kTarget, "DNS: failed to bind {}: {}", address_text(port), ec.message());
    return ec;
  }
  return socket;
}

awaitable<void> serve_datagrams(std::shared_ptr<udp::socket> socket, std::shared_ptr<DnsResponder::ViewSlot> views) {
  std::vector<std::uint8_t> buffer(kBuffer + 1, 0);
  services::dns::Message scratch;
  std::string name;
  std::vector<std::uint8_t> reply;
  std::shared_ptr<const DnsLookupView> view;
  // Captures view by reference, so this one object searches whichever view was assigned last
  // before the query is answered.
  const services::dns::NameLookup lookup = [&view](std::string_view lower_name) {
    return view->domains.find(std::string(lower_name)) != view->domains.end();
  };
  for (;;) {
    co_await socket->async_wait(udp::socket::wait_read, asio::use_awaitable);
    for (int i = 0; i < kBurst; ++i) {
      udp::endpoint from;
      error_code ec;
      std::size_t n = socket->receive_from(asio::buffer(buffer), from, 0, ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) break;
      if (ec) {
        logging::warn(kTarget, "DNS: receive error: {}", ec.message());
        break;
      }
      // A count of 4097 means the spare byte was filled: the datagram is over the 4096 limit and
      // may have been cut. It still counts towards the burst.
      if (n > kBuffer) continue;
      // One view serves the whole query, so suffix and domains match each other even if a change
      // is published meanwhile.
      view = views->get();
      if (!services::dns::answer_query(std::span<const std::uint8_t>(buffer.data(), n), view->suffix_lower, lookup,
                                       scratch, name, reply))
        continue;
      socket->send_to(asio::buffer(reply), from, 0, ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) {
        // Waits for room in the send buffer. The error comes back as a value, so a failed reply is
        // logged below and the loop goes on.
        auto [sent_ec, sent] = co_await socket->async_send_to(asio::buffer(reply), from, util::nothrow_awaitable);
        ec = sent_ec;
      }
      if (ec)
        logging::warn(kTarget, "DNS: failed to send response to {}: {}",
                      fmt::format("{}:{}", from.address().to_string(), from.port()), ec.message());
    }
  }
}

// The responder task: answers until its stop signal completes (fired, or its
// sender dropped), then ends, leaving the socket to whoever holds it.
awaitable<void> serve_dns(std::shared_ptr<udp::socket> socket, std::string address,
                          std::shared_ptr<DnsResponder::ViewSlot> views, util::OneshotReceiver stop,
                          util::OneshotSender ended, std::shared_ptr<std::string> failure) {
  logging::info(kTarget, "DNS: listening on {}", address);
  try {
    auto serving = serve_datagrams(socket, views);
    co_await (std::move(serving) || stop.wait());
  } catch (const std::exception& e) {
    *failure = e.what();
  }
  ended = util::OneshotSender();  // the stop's wait ends here
}

}  // namespace

// The slot is shared with the responder tasks, so it stays alive for a task that outlasts this
// object.
DnsResponder::DnsResponder() : views_(std::make_shared<ViewSlot>()) {}
DnsResponder::~DnsResponder() {
  // A task still running holds its own handles; it ends with the runtime.
}

std::shared_ptr<const DnsLookupView> DnsResponder::view() const { return views_->get(); }

// Rebuilds the view from the whole table; callers hold the table lock, so views appear in the
// order of the changes.
void DnsResponder::publish(const Table& table) {
  auto next = std::make_shared<DnsLookupView>();
  next->suffix_lower = lower_ascii(table.config.suffix);
  // Counts the forwards per domain: two forwards of one target in one namespace give a single key
  // with count 2. Keys are lower case because the lookup is given lower-case names.
  for (const auto& [id, record] : table.records) ++next->domains[lower_ascii(record.domain)];
  views_->set(std::move(next));
}

// Needs a bound that really holds a udp::socket, as the cast is unchecked, and a table whose
// former server has been stopped, as its entry is overwritten. The task is detached; its end is
// seen only through the ended signal.
void DnsResponder::start_dns_server(Table& table, std::shared_ptr<void> bound, std::uint16_t port) {
  auto socket = std::static_pointer_cast<udp::socket>(bound);
  auto [stop_tx, stop_rx] = util::make_oneshot();
  auto [ended_tx, ended_rx] = util::make_oneshot();
  auto server = std::make_shared<Server>();
  server->socket = socket;
  server->port = port;
  server->stop = std::move(stop_tx);
  server->ended = std::move(ended_rx);
  asio::co_spawn(runtime::io(),
                 serve_dns(socket, address_text(port), views_, std::move(stop_rx), std::move(ended_tx), server->failure),
                 asio::detached);
  table.server = std::move(server);
}

awaitable<void> DnsResponder::stop_dns_server(Table& table, bool keep_socket) {
  // Clearing table.server makes a second stop a no-op and shows the server as not running.
  auto server = std::move(table.server);
  table.server = nullptr;
  if (!server) co_return;
  server->stop.fire();
  // After this wait the task no longer reads the socket, so a successor can take it over, and the
  // failure text is final.
  co_await server->ended.wait();
  if (!server->failure->empty()) logging::warn(kTarget, "DNS: server task join error: {}", *server->failure);
  // The port is free once the stop returns, whoever still holds the socket.
  error_code ignored;
  if (!keep_socket) server->socket->close(ignored);
}

awaitable<void> DnsResponder::add(const K8sPortForwardInfo& forward) {
  auto table = co_await table_.lock();
  K8sDnsRecord record{.forward_id = forward.id,
                      .target_name = forward.target_name,
                      .target_type = forward.target_type,
                      .namespace_ = forward.namespace_,
                      .domain = domain_of(forward.target_name, forward.namespace_, table->config.suffix),
                      .local_port = forward.local_port};
  const bool first = table->records.empty();
  logging::info(kTarget, "DNS: registered {}:{} (forward_id={})", record.domain, record.local_port, record.forward_id);
  // Adding an id again replaces its record rather than creating a second one.
  table->records.insert_or_assign(forward.id, std::move(record));
  publish(*table);
  // Only the step from no records to one starts a server. If the bind fails, the record stays and
  // status shows running false; set_config tries a bind again while records exist.
  if (!first || table->server) co_return;
  auto bound = bind_udp(table->config.port);
  if (auto* socket = std::get_if<std::shared_ptr<udp::socket>>(&bound))
    start_dns_server(*table, *socket, table->config.port);
}

awaitable<void> DnsResponder::remove(std::string_view forward_id) {
  auto table = co_await table_.lock();
  if (auto it = table->records.find(std::string(forward_id)); it != table->records.end()) {
    logging::info(kTarget, "DNS: unregistered {}:{} (forward_id={})", it->second.domain, it->second.local_port,
                  it->second.forward_id);
    table->records.erase(it);
    publish(*table);
  }
  // An unknown id changes no record. With other forwards left the server keeps running on the view
  // just published.
  if (table->records.empty()) co_await stop_dns_server(*table);
}

awaitable<Result<void>> DnsResponder::set_config(std::string suffix, std::uint16_t port) {
  auto table = co_await table_.lock();
  const K8sDnsConfig old = table->config;
  // Without records nothing is bound, not even to test the port; the next add uses the stored
  // values.
  if (table->records.empty()) {
    table->config = K8sDnsConfig{std::move(suffix), port};
    publish(*table);
    co_return Result<void>{};
  }
  // A new port, or none bound: bind first, so that a failure changes nothing.
  std::shared_ptr<udp::socket> fresh;
  // Going from port 5300 to 5400, the new socket is bound while the old server still answers on
  // 5300. With the port unchanged and a server present, this is skipped, since the server's own
  // socket occupies the port.
  if (port != old.port || !table->server) {
    auto bound = bind_udp(port);
    if (auto* ec = std::get_if<error_code>(&bound)) co_return AppError::io_error(std::error_code(*ec));
    fresh = std::get<std::shared_ptr<udp::socket>>(bound);
  }
  // Compared before the next line moves suffix away.
  const bool new_suffix = suffix != old.suffix;
  table->config = K8sDnsConfig{std::move(suffix), port};
  // Domains are stored as full text, so each is rebuilt with the new suffix before the view is
  // published.
  for (auto& [id, record] : table->records)
    record.domain = domain_of(record.target_name, record.namespace_, table->config.suffix);
  publish(*table);
  if (fresh) {
    co_await stop_dns_server(*table);
    start_dns_server(*table, fresh, port);
  } else if (new_suffix) {
    // Starts anew on the socket it holds: nothing can take the port in between.
    auto socket = table->server->socket;
    co_await stop_dns_server(*table, true);
    start_dns_server(*table, socket, port);
  }
  co_return Result<void>{};
}

awaitable<K8sDnsStatus> DnsResponder::status() {
  auto table = co_await table_.lock();
  K8sDnsStatus status{.running = table->server != nullptr, .port = table->config.port, .suffix = table->config.suffix};
  status.records.reserve(table->records.size());
  for (const auto& [id, record] : table->records) status.records.push_back(record);
  co_return status;
}

awaitable<K8sDnsConfig> DnsResponder::config() {
  auto table = co_await table_.lock();
  co_return table->config;
}

// Keeps the records and the published view; only the task ends and its socket is closed.
awaitable<void> DnsResponder::stop() {
  auto table = co_await table_.lock();
  co_await stop_dns_server(*table);
}

awaitable<void> DnsResponder::shut_down() {
  auto table = co_await table_.lock();
  co_await stop_dns_server(*table);
  // Cleared after the server has stopped, then published, so the view holds no domains; the
  // configuration stays for a later add.
  table->records.clear();
  publish(*table);
}

}  // namespace state
