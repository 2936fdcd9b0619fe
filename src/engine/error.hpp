#pragma once
// The one error type of the engine client. Its what() is the display text that
// commands pass on as the message of their own errors.
#include <chrono>
#include <stdexcept>
#include <string>

namespace engine {

enum class ErrorKind {
  endpoint,   // the endpoint text or the TLS files cannot make a client
  connect,    // the engine cannot be reached, or the connection broke
  timeout,    // the request's time limit passed
  status,     // the engine answered with an error status
  protocol,   // the reply is not HTTP, not JSON, or not framed as announced
  stream,     // an error reported inside a stream
  cancelled,  // the caller cancelled the request
  file,       // a local file of an upload or download failed
};

class EngineError : public std::runtime_error {
 public:
  static EngineError endpoint(std::string_view endpoint, std::string_view reason);
  static EngineError connect(std::string_view endpoint, std::string_view reason);
  // An established connection that failed or closed in the middle of a request.
  static EngineError broken(std::string_view endpoint, std::string_view reason);
  static EngineError timeout(std::chrono::milliseconds limit);
  // `engine_message` is the "message" of the engine's JSON error body, or the
  // body text when it has none.
  static EngineError status(int code, std::string engine_message);
  static EngineError protocol(std::string_view reason);
  // An error item of a progress stream ("Docker stream error"); the item's own
  // text is kept as engine_message().
  static EngineError stream_item(std::string item_error);
  // The engine's own error frame inside a multiplexed stream.
  static EngineError stream_frame(std::string text);
  static EngineError cancelled();
  static EngineError file(std::string_view what, std::string_view reason);

  ErrorKind kind() const noexcept { return kind_; }
  int status_code() const noexcept { return status_; }  // 0 unless kind() is status
  const std::string& engine_message() const noexcept { return engine_message_; }

 private:
  EngineError(ErrorKind kind, std::string text, int status = 0, std::string engine_message = {});
  ErrorKind kind_;
  int status_;
  std::string engine_message_;
};

// 200–299 and 304 are successes.
constexpr bool is_success(int status) { return (status >= 200 && status <= 299) || status == 304; }

}  // namespace engine
