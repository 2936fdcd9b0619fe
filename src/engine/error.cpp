/*
 * Builds the errors the client reports: each factory joins a kind, for code that must react, with
 * finished text for people. The factories return the error and leave the throw to the caller.
 * Where the engine sent its own words, they are also kept apart from the display text.
 */
#include "engine/error.hpp"

#include <fmt/format.h>

namespace engine {

namespace {
// 120000 ms reads "120 s" and 1500 ms stays "1500 ms", so no fraction is rounded away.
std::string limit_text(std::chrono::milliseconds limit) {
  auto ms = limit.count();
  if (ms % 1000 == 0) return fmt::format("{} s", ms / 1000);
  return fmt::format("{} ms", ms);
}
}  // namespace

EngineError::EngineError(ErrorKind kind, std::string text, int status, std::string engine_message)
    : std::runtime_error(std::move(text)), kind_(kind), status_(status), engine_message_(std::move(engine_message)) {}

EngineError EngineError::endpoint(std::string_view endpoint, std::string_view reason) {
  return {ErrorKind::endpoint, fmt::format("Invalid engine endpoint \"{}\": {}", endpoint, reason)};
}

EngineError EngineError::connect(std::string_view endpoint, std::string_view reason) {
  return {ErrorKind::connect, fmt::format("Cannot connect to the engine at {}: {}", endpoint, reason)};
}

// Shares its kind with connect(), so only the text tells a lost connection from one never made.
EngineError EngineError::broken(std::string_view endpoint, std::string_view reason) {
  return {ErrorKind::connect, fmt::format("Connection to the engine at {} failed: {}", endpoint, reason)};
}

EngineError EngineError::timeout(std::chrono::milliseconds limit) {
  return {ErrorKind::timeout, fmt::format("Engine request timed out after {}", limit_text(limit))};
}

EngineError EngineError::status(int code, std::string engine_message) {
  // The text is formatted first, since the next line moves engine_message away.
  auto text = fmt::format("Docker responded with status code {}: {}", code, engine_message);
  return {ErrorKind::status, std::move(text), code, std::move(engine_message)};
}

EngineError EngineError::protocol(std::string_view reason) {
  return {ErrorKind::protocol, fmt::format("Invalid reply from the engine: {}", reason)};
}

EngineError EngineError::stream_item(std::string item_error) {
  // The text is fixed here; the item's own error is found only in the engine message.
  return {ErrorKind::stream, "Docker stream error", 0, std::move(item_error)};
}

EngineError EngineError::stream_frame(std::string text) {
  auto display = fmt::format("Error from the engine in the stream: {}", text);
  return {ErrorKind::stream, std::move(display), 0, std::move(text)};
}

EngineError EngineError::cancelled() { return {ErrorKind::cancelled, "Engine request cancelled"}; }

EngineError EngineError::file(std::string_view what, std::string_view reason) {
  return {ErrorKind::file, fmt::format("{}: {}", what, reason)};
}

}  // namespace engine
