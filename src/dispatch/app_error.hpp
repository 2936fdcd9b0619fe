#pragma once
// AppError: the one error type of every command. Three renderings:
//   display     app_error_message / what(): a fixed prefix per variant + the payload's text
//   serialised  serialize_app_error: {type, message}, message without the prefix
//   diagnostic  app_error_diagnostic: the variant name with its payload, for log lines
#include "util/json.hpp"
#include "util/json_codec.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <typeinfo>

namespace dispatch {

using util::Json;

// The variants in declaration order; the wire name is the enumerator's name.
enum class ErrorKind : std::uint8_t {
  LockError,
  ForwardClientError,
  NoClientFound,
  DockerApiError,
  UnHealthyClient,
  SerializeError,
  Error,
  WithoutContainerId,
  NoRunningContainers,
  CloseChannelNotFound,
  ContainerNotFound,
  ContainerNotRunning,
  FailedToStartExec,
  ExecIdNotFound,
  InternalServerError,
  ForwardError,
  ShellError,
  InvalidUtf8,
  DecodeError,
  IoError,
  HttpRequestError,
  Command,
  Other,
  RegistryError,
  KubeClientError,
  K3dNotInstalled,
  K3dCommandFailed,
  ClusterNotFound,
  NamespaceNotFound,
  Conflict,
  NotFound,
  KubeconfigParseError,
  PortForwardFailed,
};
inline constexpr std::size_t error_kind_count = 33;

// An error of another facility (engine client, JSON, I/O, HTTP, the forward
// library, ...) carried whole inside an AppError: its own text, its diagnostic
// form, and the original value for callers that look into it.
class WrappedError {
 public:
  explicit WrappedError(std::string text, std::string diagnostic = {});
  // Takes the error over; `text` is its own message.
  template <class E>
  static WrappedError of(E error, std::string text, std::string diagnostic = {}) {
    WrappedError w(std::move(text), std::move(diagnostic));
    w.origin_ = std::make_shared<const E>(std::move(error));
    w.type_ = &typeid(E);
    return w;
  }
  static WrappedError of(const std::exception& e);
  static WrappedError of(const std::error_code& ec);

  const std::string& text() const { return text_; }
  // The facility's diagnostic form, or the text in quotes when it gave none.
  std::string diagnostic() const;
  // The original error when it was of type E.
  template <class E>
  const E* get() const {
    return type_ && *type_ == typeid(E) ? static_cast<const E*>(origin_.get()) : nullptr;
  }

 private:
  std::string text_, diagnostic_;
  std::shared_ptr<const void> origin_;
  const std::type_info* type_ = nullptr;
};

class AppError : public std::exception {
 public:
  // Variants without data.
  static AppError no_client_found();
  static AppError unhealthy_client();
  static AppError without_container_id();
  static AppError no_running_containers();
  static AppError close_channel_not_found();
  static AppError container_not_found();
  static AppError container_not_running();
  static AppError failed_to_start_exec();
  static AppError exec_id_not_found();
  static AppError k3d_not_installed();
  // The try-lock failure of an asynchronous lock.
  static AppError lock_error();

  // Variants that carry a text.
  static AppError forward_client_error(std::string text);
  static AppError internal_server_error(std::string text);
  static AppError command(std::string text);
  static AppError other(std::string text);
  static AppError registry_error(std::string text);
  static AppError kube_client_error(std::string text);
  static AppError k3d_command_failed(std::string text);
  static AppError cluster_not_found(std::string text);
  static AppError namespace_not_found(std::string text);
  static AppError conflict(std::string text);
  static AppError not_found(std::string text);
  static AppError kubeconfig_parse_error(std::string text);
  static AppError port_forward_failed(std::string text);

  // Variants that wrap another facility's error.
  static AppError docker_api_error(WrappedError error);
  static AppError serialize_error(WrappedError error);
  static AppError serialize_error(const util::JsonError& error);
  // A general error: its outermost message.
  static AppError error(std::string message);
  static AppError forward_error(WrappedError error);
  static AppError shell_error(WrappedError error);
  static AppError invalid_utf8(WrappedError error);
  static AppError decode_error(WrappedError error);
  static AppError io_error(WrappedError error);
  static AppError io_error(const std::error_code& ec);
  static AppError http_request_error(WrappedError error);
  // The HTTP client's failure told by its text alone (a curl error, a status, a body that is no release record).
  static AppError http_request_error(std::string text);

  ErrorKind kind() const { return kind_; }
  // The variant's name: the `type` of the serialised form.
  std::string_view type() const;
  // The payload's own text: the `message` of the serialised form.
  const std::string& message() const;
  // The display text.
  std::string display() const;
  std::string diagnostic() const;
  // The wrapped error of the variants that wrap one.
  const WrappedError* wrapped() const { return wrapped_.get(); }

  const char* what() const noexcept override { return display_.c_str(); }

 private:
  AppError(ErrorKind kind, std::string text);
  AppError(ErrorKind kind, WrappedError wrapped);

  ErrorKind kind_;
  std::string text_;
  std::shared_ptr<const WrappedError> wrapped_;
  std::string display_;
};

std::string app_error_message(const AppError& error);
// {"type": name, "message": text}, in this order.
Json serialize_app_error(const AppError& error);
std::string app_error_diagnostic(const AppError& error);

// The error record of a failed forward: DockerApiError and ForwardError keep
// their type and own text; every other variant becomes InternalServerError
// with its full display text.
struct ForwardErrorRecord {
  std::string type;
  std::string message;
};
TW_JSON_RECORD(ForwardErrorRecord, (type), (message))
ForwardErrorRecord app_error_from_forward(AppError error);

}  // namespace dispatch
