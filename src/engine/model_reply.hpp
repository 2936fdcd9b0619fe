#pragma once
// A request whose reply is read straight into its model: the body's text is
// decoded into the record without a JSON tree in between (json_codec::read_text),
// with the failures client.json() followed by read_model() give: text that is
// not JSON is "the body is not JSON (…)", a reply that does not fit is the
// reader's message, both EngineError kind protocol. An empty body (204, 304)
// is read as null.
#include "engine/client.hpp"
#include "engine/models/common.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

namespace engine {

template <class T>
T read_body(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return read_model<T>(Json());
  try {
    // The engine's own reader lets the last of a key given twice win.
    return json_codec::read_text<T>(body, util::JsonKeys::keep_last);
  } catch (const util::JsonSyntaxError& e) {
    throw EngineError::protocol(std::string("the body is not JSON (") + e.what() + ")");
  } catch (const util::JsonError& e) {
    throw EngineError::protocol(e.what());
  }
}

// request() with the body read into T.
template <class T>
boost::asio::awaitable<T> request_model(Client& client, Request request) {
  auto reply = co_await client.request(std::move(request));
  co_return read_body<T>(reply.body);
}

}  // namespace engine
