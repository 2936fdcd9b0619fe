/*
 * Turns the text of an engine address into an Endpoint, or throws an EngineError that quotes the
 * text and the reason. The scheme picks the transport and the default port; for network forms the
 * remainder is split into host and port, which are checked by form alone, with no lookup.
 */
#include "engine/endpoint.hpp"

#include "engine/error.hpp"

#include <charconv>

namespace engine {

namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

Endpoint parse_host_port(std::string_view text, std::string_view rest, Transport transport,
                         std::uint16_t default_port) {
  Endpoint ep;
  ep.transport = transport;
  ep.text = std::string(text);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find_first_of("/?#@") != std::string_view::npos)
    throw EngineError::endpoint(text, "only a host and a port may follow the scheme");

  std::string_view host, port;
  if (starts_with(rest, "[")) {
    // For [::1]:2375 the bracket closes at index 4, so the host is ::1 and the remaining :2375
    // gives the port.
    auto close = rest.find(']');
    if (close == std::string_view::npos) throw EngineError::endpoint(text, "unclosed '[' in the address");
    host = rest.substr(1, close - 1);
    auto after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw EngineError::endpoint(text, "expected ':' after the address");
      port = after.substr(1);
      if (port.empty()) throw EngineError::endpoint(text, "missing port after ':'");
    }
  } else {
    // First and last colon differ in ::1, which leaves no telling where a port would begin. With
    // no colon both are npos and the whole text is the host.
    auto colon = rest.rfind(':');
    if (colon != std::string_view::npos && rest.find(':') != colon)
      throw EngineError::endpoint(text, "an IPv6 address must be written in brackets");
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = rest.substr(colon + 1);
      if (port.empty()) throw EngineError::endpoint(text, "missing port after ':'");
    }
  }
  if (host.empty()) throw EngineError::endpoint(text, "missing host");
  ep.host = std::string(host);
  ep.port = default_port;
  if (!port.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // Comparing end refuses trailing text such as 2375x; the range test must come before the cast,
    // which would turn 65536 into 0.
    if (ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535)
      throw EngineError::endpoint(text, "the port must be a number from 1 to 65535");
    ep.port = static_cast<std::uint16_t>(value);
  }
  return ep;
}

}  // namespace

Endpoint parse_endpoint(std::string_view text) {
  if (starts_with(text, "unix://") || starts_with(text, "/")) {
    auto path = starts_with(text, "unix://") ? text.substr(7) : text;
    if (path.empty()) throw EngineError::endpoint(text, "missing socket path");
    Endpoint ep;
    ep.transport = Transport::unix_socket;
    ep.path = std::string(path);
    ep.text = std::string(text);
    return ep;
  }
  if (starts_with(text, "tcp://")) return parse_host_port(text, text.substr(6), Transport::tcp, 2375);
  if (starts_with(text, "http://")) return parse_host_port(text, text.substr(7), Transport::tcp, 2375);
  if (starts_with(text, "https://")) return parse_host_port(text, text.substr(8), Transport::tls, 2376);
  throw EngineError::endpoint(text, "expected unix://, tcp://, http://, https:// or an absolute socket path");
}

}  // namespace engine
