/*
 * Sends requests to the engine over kept or new connections. The public calls lead to exchange,
 * which puts the API version before the path, prepares head and body and runs the request on the
 * connection's strand. What follows depends on the call: send may put the connection back in
 * idle_, while streams and hijacked connections take it over. idle_ and the learnt version are
 * shared by all callers and guarded by mutex_. The first versioned request asks the engine for its
 * version through ping and, if need be, version; both go unversioned so that the lookup cannot
 * call itself.
 */
#include "engine/client.hpp"

#include "engine/detail/connection.hpp"
#include "engine/detail/http.hpp"
#include "engine/detail/stream_state.hpp"
#include "engine/error.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ssl/context.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

// GCC 12 takes asio's coroutine frames for mismatched new/delete pairs (a
// false positive: the frame type declares both).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace engine {

namespace asio = boost::asio;
using detail::Connection;
using detail::ReadGoal;
using detail::ReplyParser;

namespace {

// A file body (an image archive, a build context: often gigabytes) goes out
// in pieces this large: pieces of a page cost a read, a write and a timer
// re-arm per 4 KiB. A piece still fits a unix socket's send buffer.
constexpr std::size_t kFilePiece = 256 * 1024;
// Enough for a reading of every running container at once (the dashboard polls them together).
constexpr std::size_t kIdleKept = 128;

// What goes after the head: bytes in memory, or a file sent piece by piece.
struct Outgoing {
  std::string head;
  std::string bytes;
  std::filesystem::path file;
  // Measured once in prepare and then binding: the head announces this many bytes and send_file
  // sends exactly that many or fails.
  std::uint64_t file_size = 0;
  bool from_file = false;
};

// Picks the content type and length from the kind of body. JSON and raw bytes are copied into
// memory, but a file is only measured here and read later, so a large archive never sits in memory
// whole.
Outgoing prepare(const Request& r, std::string_view target, const Endpoint& endpoint) {
  Outgoing out;
  std::optional<std::string_view> type;
  std::optional<std::uint64_t> length;
  if (auto* j = std::get_if<Json>(&r.body)) {
    out.bytes = j->dump();
    type = "application/json";
    length = out.bytes.size();
  } else if (auto* raw = std::get_if<RawBody>(&r.body)) {
    out.bytes = raw->bytes;
    type = raw->content_type;
    length = out.bytes.size();
  } else if (auto* f = std::get_if<FileBody>(&r.body)) {
    std::error_code ec;
    auto size = std::filesystem::file_size(f->path, ec);
    // The error code form of file_size lets a missing file surface as an EngineError instead of a
    // filesystem exception.
    if (ec) throw EngineError::file(fmt::format("Cannot read {}", f->path.string()), ec.message());
    out.file = f->path;
    out.file_size = size;
    out.from_file = true;
    type = f->content_type;
    length = size;
  } else if (r.method == Method::post || r.method == Method::put) {
    // A POST or PUT without a body still announces a length of zero, as HTTP expects of methods
    // that normally carry one. Other methods without a body announce none.
    length = 0;
  }
  out.head = detail::request_head(r.method, target, endpoint, r.headers, type, length);
  return out;
}

// Head and file in pieces of at most kFilePiece; each piece sent restarts the limit.
asio::awaitable<detail::error_code> send_file(Connection& c, const Outgoing& out) {
  // The file is opened before the head is written, so an unreadable one fails before the engine
  // has seen any part of the request.
  std::ifstream in(out.file, std::ios::binary);
  if (!in) throw EngineError::file(fmt::format("Cannot read {}", out.file.string()), std::strerror(errno));
  if (auto ec = co_await c.write(out.head)) co_return ec;
  std::vector<char> piece(kFilePiece);
  std::uint64_t sent = 0;
  // The loop is bound by the announced size, not by the end of the file: bytes appended meanwhile
  // are left out. A file of 600 KiB goes out as 256, 256 and 88 KiB.
  while (sent < out.file_size) {
    auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(kFilePiece, out.file_size - sent));
    in.read(piece.data(), want);
    auto got = in.gcount();
    // A short read is still sent; the next read then yields nothing and ends here. The head has
    // promised more bytes, so the request cannot be completed.
    if (got <= 0)
      throw EngineError::file(fmt::format("Cannot read {}", out.file.string()), "the file became shorter while it was sent");
    if (auto ec = co_await c.write(std::string_view(piece.data(), static_cast<std::size_t>(got)))) co_return ec;
    sent += static_cast<std::uint64_t>(got);
    c.arm(c.limit());
  }
  co_return detail::error_code{};
}

// One request and its reply head (or whole reply) on one connection, on the
// connection's strand. Nothing back: the kept connection had been closed by
// the engine, and the request may go again on a new one.
asio::awaitable<std::unique_ptr<ReplyParser>> run_exchange(std::shared_ptr<Connection> c, const Outgoing& out,
                                                           std::chrono::milliseconds limit, bool whole,
                                                           bool head_only, bool hijack) {
  // One limit covers connecting, writing and waiting for the reply; only file pieces restart it on
  // the way.
  c->arm(limit);
  try {
    if (!c->is_open()) co_await c->connect();
    auto write_ec = out.from_file ? co_await send_file(*c, out) : co_await c->write(out.head, out.bytes);
    // A timeout or a cancelled write is reported at once. Other write errors wait until the reply
    // has been tried.
    if (write_ec && (c->timed_out() || write_ec == asio::error::operation_aborted)) c->fail(write_ec);
    // An engine may answer before it has read the whole body (and then close):
    // its reply says more than the failed write.
    auto parser = std::make_unique<ReplyParser>();
    // A reply to HEAD may state a length but has no body, so the parser must not wait for one.
    if (head_only) parser->skip(true);
    if (hijack) parser->eager(false);
    bool got = co_await detail::read_reply(*c, *parser, whole ? ReadGoal::complete : ReadGoal::header);
    if (!got) {
      c->close();
      // This comes before the check of write_ec on purpose: on a kept connection a failed write is
      // also a sign that the engine had closed it, and calls for a retry rather than an error.
      if (c->reused) co_return nullptr;
      if (write_ec) c->fail(write_ec);
      throw EngineError::broken(c->endpoint().text, "the engine closed the connection without a reply");
    }
    // Both 101 and 200 count as a successful hijack.
    bool upgraded = hijack && (parser->status == 101 || parser->status == 200);
    // The caller wanted only the head, but on a failure the body holds the engine's message, so it
    // is read to the end for status_error.
    if (!whole && !is_success(parser->status) && !upgraded)
      co_await detail::read_reply(*c, *parser, ReadGoal::complete);
    // The connection lives on in the idle list or in a stream, where this request's deadline must
    // not strike it.
    c->disarm();
    co_return parser;
  } catch (...) {
    // After a failure the connection may be in the middle of a message, so it is closed and cannot
    // serve another request.
    c->close();
    throw;
  }
}

EngineError status_error(int status, std::string_view body) {
  return EngineError::status(status, detail::engine_message(body));
}

// Accepts exactly two numbers with one dot between them: "1.43" gives {1, 43}, while "1", "1." and
// "1.43.1" give nothing, because each number has to fill its whole side of the dot.
std::optional<std::pair<int, int>> read_version(std::string_view v) {
  int major = 0, minor = 0;
  auto dot = v.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto a = std::from_chars(v.data(), v.data() + dot, major);
  auto b = std::from_chars(v.data() + dot + 1, v.data() + v.size(), minor);
  if (a.ec != std::errc{} || a.ptr != v.data() + dot || b.ec != std::errc{} || b.ptr != v.data() + v.size())
    return std::nullopt;
  return std::pair{major, minor};
}

// Lower of two versions "major.minor"; an unreadable one loses.
std::string lower_api_version(std::string_view a, std::string_view b) {
  // The numbers are compared, not the text: 1.9 is lower than 1.43, though as strings the order
  // would be reversed. On a tie the first is returned.
  auto va = read_version(a), vb = read_version(b);
  if (!va) return std::string(b);
  if (!vb) return std::string(a);
  return std::string(*vb < *va ? b : a);
}

VersionInfo read_version_record(const Json& record) {
  try {
    return json_codec::from_json<VersionInfo>(record);
  } catch (const util::JsonError& e) {
    // Turned into a protocol error so that callers meet only EngineError; api_version tolerates
    // that kind.
    throw EngineError::protocol(std::string("the version record cannot be read (") + e.what() + ")");
  }
}

}  // namespace

// The connection and the parser that has read from it, kept together because a body not yet
// finished needs both to go on.
struct Client::Exchange {
  std::shared_ptr<Connection> connection;
  std::unique_ptr<ReplyParser> parser;
};

std::shared_ptr<Client> Client::open(std::string_view text, ClientOptions options) {
  auto endpoint = parse_endpoint(text);
  std::shared_ptr<asio::ssl::context> tls;
  if (endpoint.transport == Transport::tls) {
    tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    // An asio context does not verify the peer unless told to, so this has to be set explicitly.
    tls->set_verify_mode(asio::ssl::verify_peer);
    const auto& files = options.tls;
    // Runs one asio setup call and turns its error code into an EngineError that names the file
    // and its role.
    auto load = [&](const std::filesystem::path& file, std::string_view what, auto&& call) {
      boost::system::error_code ec;
      call(ec);
      if (ec) throw EngineError::endpoint(text, fmt::format("cannot use the {} {} ({})", what, file.string(), ec.message()));
    };
    if (files.ca.empty()) {
      load({}, "system's trusted authorities", [&](auto& ec) { tls->set_default_verify_paths(ec); });
    } else {
      load(files.ca, "CA file", [&](auto& ec) { tls->load_verify_file(files.ca.string(), ec); });
    }
    // Equal emptiness means both or neither; one without the other is refused before either is
    // loaded.
    if (files.cert.empty() != files.key.empty())
      throw EngineError::endpoint(text, "a client certificate and its key go together");
    if (!files.cert.empty()) {
      load(files.cert, "certificate", [&](auto& ec) { tls->use_certificate_chain_file(files.cert.string(), ec); });
      // The key is loaded after the certificate, so that OpenSSL can compare it with the
      // certificate and a mismatch shows up here rather than at the first handshake.
      load(files.key, "key", [&](auto& ec) { tls->use_private_key_file(files.key.string(), asio::ssl::context::pem, ec); });
    }
  } else if (!options.tls.ca.empty() || !options.tls.cert.empty() || !options.tls.key.empty()) {
    // Refused rather than ignored: a caller who names TLS files should not end up on a plain
    // connection without noticing.
    throw EngineError::endpoint(text, "TLS files need an https:// endpoint");
  }
  // The client has to be owned by a shared_ptr from the start, since exchange and api_version call
  // shared_from_this.
  return std::shared_ptr<Client>(new Client(std::move(endpoint), std::move(options), std::move(tls)));
}

Client::Client(Endpoint endpoint, ClientOptions options, std::shared_ptr<asio::ssl::context> tls)
    : endpoint_(std::move(endpoint)), options_(std::move(options)), tls_(std::move(tls)) {}

Client::~Client() = default;

std::shared_ptr<Connection> Client::take_connection() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      // The connection returned last is taken first, as it is the least likely to have been closed
      // by the engine while idle.
      auto c = std::move(idle_.back());
      idle_.pop_back();
      // Tells run_exchange that a close without a reply is no failure but a reason to try a new
      // connection.
      c->reused = true;
      return c;
    }
  }
  // Each connection gets its own strand, on which its reads, writes and timer run in turn.
  return std::make_shared<Connection>(asio::make_strand(runtime::io()), endpoint_, tls_);
}

void Client::give_back(std::shared_ptr<Connection> c) {
  std::lock_guard lock(mutex_);
  // When the list is full the connection is simply let go with its last shared_ptr.
  if (idle_.size() < kIdleKept) idle_.push_back(std::move(c));
}

void Client::learn_version(std::string_view engine_version) {
  // Text that cannot be read, such as an empty header value, leaves the version unset so that
  // api_version can try its next source.
  if (!read_version(engine_version)) return;
  std::lock_guard lock(mutex_);
  // The first version learnt stays for the life of the client; a later ping does not change it. It
  // is capped at kMaxApiVersion.
  if (!api_version_) api_version_ = lower_api_version(kMaxApiVersion, engine_version);
}

std::optional<std::string> Client::negotiated_api_version() const {
  std::lock_guard lock(mutex_);
  return api_version_;
}

asio::awaitable<Client::Exchange> Client::exchange(Request& r, Mode mode) {
  // Keeps the client alive while the coroutine is suspended, even if the caller drops its last
  // reference.
  auto self = shared_from_this();
  std::string target;
  // May itself send a ping or version request first, which then uses the connections as any other
  // request does.
  if (r.versioned) target = "/v" + co_await api_version();
  target += engine::target(r.path, r.query);
  bool hijack = mode == Mode::upgrade;
  // Prepared once for both attempts. run_exchange holds it by reference, so it must stay in this
  // frame until the await is done.
  auto out = prepare(r, target, endpoint_);
  auto limit = r.timeout.value_or(options_.timeout);
  for (int attempt = 0;; ++attempt) {
    // The second attempt skips the idle list, where other connections may be just as stale, and
    // opens a new one.
    auto c = attempt == 0 ? take_connection()
                          : std::make_shared<Connection>(asio::make_strand(runtime::io()), endpoint_, tls_);
    auto on_strand = runtime::run_on(
        c->strand(), run_exchange(c, out, limit, mode == Mode::whole, r.method == Method::head, hijack));
    auto parser = co_await std::move(on_strand);
    if (!parser) continue;  // only a kept connection comes back empty, and only once
    co_return Exchange{std::move(c), std::move(parser)};
  }
}

asio::awaitable<Reply> Client::send(Request r) {
  auto ex = co_await exchange(r, Mode::whole);
  auto& p = *ex.parser;
  // Reuse needs three things: the reply allows it, the connection is still open, and no bytes are
  // left in its buffer. Leftover bytes would be taken for the start of the next reply.
  if (p.keep_alive() && ex.connection->is_open() && ex.connection->buffer.size() == 0)
    give_back(ex.connection);
  else
    ex.connection->close();
  co_return Reply{p.status, std::move(p.headers), std::move(p.body)};
}

asio::awaitable<Reply> Client::request(Request r) {
  auto reply = co_await send(std::move(r));
  if (!is_success(reply.status)) throw status_error(reply.status, reply.body);
  co_return reply;
}

asio::awaitable<Json> Client::json(Request r) {
  auto reply = co_await request(std::move(r));
  // A body that is empty or only white space gives a default Json instead of a parse error, for
  // replies that carry no document.
  if (reply.body.find_first_not_of(" \t\r\n") == std::string::npos) co_return Json();
  co_return parse_json(reply.body);
}

asio::awaitable<std::shared_ptr<ReplyStream>> Client::stream(Request r) {
  auto ex = co_await exchange(r, Mode::head);
  // run_exchange has already read the whole error body, so the message is at hand. The connection
  // is closed, not kept.
  if (!is_success(ex.parser->status)) {
    ex.connection->close();
    throw status_error(ex.parser->status, ex.parser->body);
  }
  // From here on the stream owns the connection and the parser; the connection does not come back
  // to the idle list through this call.
  auto state = std::make_shared<detail::StreamState>();
  state->connection = std::move(ex.connection);
  state->parser = std::move(ex.parser);
  co_return std::make_shared<ReplyStream>(std::move(state));
}

asio::awaitable<JsonLines> Client::json_lines(Request r) { co_return JsonLines(co_await stream(std::move(r))); }

asio::awaitable<OutputStream> Client::output(Request r, bool tty) {
  auto s = co_await stream(std::move(r));
  // The content type and the caller's tty flag together decide whether the output is split into
  // frames or passed through raw.
  bool framed = is_multiplexed(s->header("Content-Type"), tty);
  co_return OutputStream(std::move(s), framed);
}

asio::awaitable<void> Client::download(Request r, std::filesystem::path file, Progress progress) {
  auto limit = r.timeout.value_or(options_.timeout);
  auto ex = co_await exchange(r, Mode::head);
  if (!is_success(ex.parser->status)) {
    ex.connection->close();
    throw status_error(ex.parser->status, ex.parser->body);
  }
  auto state = std::make_shared<detail::StreamState>();
  state->connection = std::move(ex.connection);
  state->parser = std::move(ex.parser);
  // The deadline of the exchange ended with the head, so the body needs a limit of its own; it is
  // the one the request had.
  state->idle_limit = limit;
  ReplyStream body(state);

  // The data goes to a neighbour named with ".part" and is renamed at the end, so the target name
  // never shows a half-written file and an older file survives a failed download.
  auto partial = file;
  partial += ".part";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) throw EngineError::file(fmt::format("Cannot write {}", partial.string()), std::strerror(errno));
  auto discard = [&] {
    out.close();
    // An error while removing is swallowed so that the caller gets the one that stopped the
    // download.
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
  };
  try {
    std::vector<char> piece(64 * 1024);
    std::uint64_t done = 0;
    for (;;) {
      auto n = co_await body.read_some(piece);
      if (n == 0) break;
      out.write(piece.data(), static_cast<std::streamsize>(n));
      if (!out) throw EngineError::file(fmt::format("Cannot write {}", partial.string()), std::strerror(errno));
      done += n;
      if (progress) progress(done, body.content_length());
    }
    // Closing flushes what is still buffered, so a full disk may show only now. It has to be
    // checked before the rename.
    out.close();
    if (!out) throw EngineError::file(fmt::format("Cannot write {}", partial.string()), std::strerror(errno));
    std::error_code ec;
    std::filesystem::rename(partial, file, ec);
    if (ec) throw EngineError::file(fmt::format("Cannot write {}", file.string()), ec.message());
  } catch (...) {
    discard();
    throw;
  }
}

asio::awaitable<std::shared_ptr<Hijacked>> Client::hijack(Request r) {
  // These headers ask the engine to leave HTTP after the head and use the connection as a plain
  // two-way byte stream.
  r.headers.emplace_back("Connection", "Upgrade");
  r.headers.emplace_back("Upgrade", "tcp");
  auto ex = co_await exchange(r, Mode::upgrade);
  int status = ex.parser->status;
  if (status != 101 && status != 200) {
    ex.connection->close();
    throw status_error(status, ex.parser->body);
  }
  auto type = find_header(ex.parser->headers, "Content-Type");
  // The content type is copied into a string because the parser and its headers end with this
  // call.
  auto state = std::make_shared<detail::HijackState>(
      std::move(ex.connection), status, type ? std::optional<std::string>(std::string(*type)) : std::nullopt);
  co_return std::make_shared<Hijacked>(std::move(state));
}

asio::awaitable<PingInfo> Client::ping(std::optional<std::chrono::milliseconds> timeout) {
  Request r;
  r.path = "/_ping";
  r.timeout = timeout;
  // A versioned ping would need api_version, which calls ping.
  r.versioned = false;
  auto reply = co_await request(std::move(r));
  PingInfo info;
  if (auto v = reply.header("API-Version")) info.api_version = std::string(*v);
  if (auto v = reply.header("OSType")) info.os_type = std::string(*v);
  if (auto v = reply.header("Docker-Experimental")) info.experimental = *v == "true";
  if (auto v = reply.header("Builder-Version")) info.builder_version = std::string(*v);
  // A reply without the version header still counts as a ping; nothing is learnt from it.
  learn_version(info.api_version);
  co_return info;
}

asio::awaitable<VersionInfo> Client::version(std::optional<std::chrono::milliseconds> timeout) {
  Request r;
  r.path = "/version";
  r.timeout = timeout;
  r.versioned = false;
  auto info = read_version_record(co_await json(std::move(r)));
  // Only a record that names an API version teaches the client one.
  if (info.ApiVersion) learn_version(*info.ApiVersion);
  co_return info;
}

asio::awaitable<std::string> Client::api_version() {
  // The usual path once a version is known. Several first requests at the same time may each ask
  // the engine; the first answer learnt is kept.
  if (auto v = negotiated_api_version()) co_return *v;
  auto keep_self = shared_from_this();
  // An engine that refuses the ping or sends no version record still gets
  // requests, at the highest version this client speaks.
  try {
    co_await ping();
  } catch (const EngineError& e) {
    // A refused ping is tolerated, but an engine that cannot be reached is an error for the caller
    // and ends the lookup.
    if (e.kind() != ErrorKind::status) throw;
  }
  if (auto v = negotiated_api_version()) co_return *v;
  try {
    co_await version();
  } catch (const EngineError& e) {
    // An unreadable version record is tolerated as well as a refusal, since the fallback below can
    // still serve.
    if (e.kind() != ErrorKind::status && e.kind() != ErrorKind::protocol) throw;
  }
  if (auto v = negotiated_api_version()) co_return *v;
  // The fallback is remembered too, so later requests do not repeat both questions.
  learn_version(kMaxApiVersion);
  co_return std::string(kMaxApiVersion);
}

}  // namespace engine
