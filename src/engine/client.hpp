#pragma once
// The Docker Engine API client. One client serves one endpoint and many
// concurrent requests; connections are opened as needed and kept for reuse.
// Every operation is an asio::awaitable run on the runtime's io_context and
// throws EngineError on failure; 200–299 and 304 are successes.
//
// API version: the client asks the engine first (GET /_ping, or GET /version
// when the ping does not say) and then prefixes every versioned path with
// /v{lower of kMaxApiVersion and the engine's version}.
#include "engine/endpoint.hpp"
#include "engine/models/system.hpp"
#include "engine/request.hpp"
#include "engine/streams.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace boost::asio::ssl {
class context;
}

namespace engine {

namespace detail {
class Connection;
}

inline constexpr std::string_view kMaxApiVersion = "1.47";

struct ClientOptions {
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};  // per request, unless it carries its own
  TlsFiles tls;                                                   // https endpoints only
};

class Client : public std::enable_shared_from_this<Client> {
 public:
  // Throws EngineError (kind endpoint) when the endpoint text or the TLS files
  // cannot be used. Connects only when the first request is sent.
  static std::shared_ptr<Client> open(std::string_view endpoint, ClientOptions options = {});
  ~Client();

  const Endpoint& endpoint() const { return endpoint_; }
  std::chrono::milliseconds default_timeout() const { return options_.timeout; }

  // Any status comes back as a Reply; only transport failures, time limits
  // and cancellation throw.
  boost::asio::awaitable<Reply> send(Request request);
  // A success status, else EngineError kind status with the engine's message.
  boost::asio::awaitable<Reply> request(Request request);
  // request() with the body read as JSON; an empty body (204, 304) is null.
  boost::asio::awaitable<Json> json(Request request);
  // The body written to `file` as it arrives, with progress after each piece.
  // The file appears only when the whole body has arrived; a failed or
  // cancelled download leaves an earlier file of that name as it was.
  boost::asio::awaitable<void> download(Request request, std::filesystem::path file, Progress progress = {});

  // A success reply whose body is read as it arrives.
  boost::asio::awaitable<std::shared_ptr<ReplyStream>> stream(Request request);
  boost::asio::awaitable<JsonLines> json_lines(Request request);
  // Process output of logs or attach; `tty` is the container's or exec's
  // terminal setting (see is_multiplexed).
  boost::asio::awaitable<OutputStream> output(Request request, bool tty);
  // Sends the request asking the engine to take over the connection
  // (exec start, container attach) and hands the connection over.
  boost::asio::awaitable<std::shared_ptr<Hijacked>> hijack(Request request);

  // GET /_ping; learns the engine's API version from the reply.
  boost::asio::awaitable<PingInfo> ping(std::optional<std::chrono::milliseconds> timeout = {});
  // GET /version; learns the API version when the ping did not tell it.
  boost::asio::awaitable<VersionInfo> version(std::optional<std::chrono::milliseconds> timeout = {});
  // The version used in paths ("1.41"), asking the engine on first use.
  boost::asio::awaitable<std::string> api_version();
  // The version once known; nothing before the first exchange that told it.
  std::optional<std::string> negotiated_api_version() const;

 private:
  struct Exchange;
  enum class Mode { whole, head, upgrade };

  Client(Endpoint endpoint, ClientOptions options, std::shared_ptr<boost::asio::ssl::context> tls);
  boost::asio::awaitable<Exchange> exchange(Request& request, Mode mode);
  std::shared_ptr<detail::Connection> take_connection();
  void give_back(std::shared_ptr<detail::Connection> connection);
  void learn_version(std::string_view engine_version);

  Endpoint endpoint_;
  ClientOptions options_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<detail::Connection>> idle_;
  std::optional<std::string> api_version_;
};

}  // namespace engine
