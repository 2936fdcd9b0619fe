/*
 * Builds the error values commands return and renders them as display text, as a serialised record
 * and as a diagnostic for logs. One table holds the name, payload kind and display text of each
 * variant, and the constructors and renderings look their variant up there by its enum value. The
 * factory functions are the way in, since the constructors are private: they fix the variant and
 * pass on a text or a WrappedError. The display text is put together once, at construction, so
 * what() can hand out a pointer to it.
 */
#include "dispatch/app_error.hpp"

#include <fmt/format.h>

#include <array>

namespace dispatch {
namespace {

// Decides how display_ is built and how diagnostic() renders the variant; it must agree with the
// constructor the variant's factory uses.
enum class Payload { none, text, wrapped };

struct Row {
  ErrorKind kind;
  std::string_view name;
  Payload payload;
  // Display prefix for a text or wrapped payload; the fixed text otherwise.
  std::string_view display;
};

// Indexed by the enum value, so the rows follow the order of ErrorKind. A new variant needs its
// enumerator, its row and a higher error_kind_count together.
constexpr std::array<Row, error_kind_count> rows{{
    {ErrorKind::LockError, "LockError", Payload::wrapped, "Failed to acquire lock: "},
    {ErrorKind::ForwardClientError, "ForwardClientError", Payload::text, "Forwarding client error: "},
    {ErrorKind::NoClientFound, "NoClientFound", Payload::none, "No client found"},
    {ErrorKind::DockerApiError, "DockerApiError", Payload::wrapped, ""},
    {ErrorKind::UnHealthyClient, "UnHealthyClient", Payload::none, "Unhealthy client"},
    {ErrorKind::SerializeError, "SerializeError", Payload::wrapped, ""},
    {ErrorKind::Error, "Error", Payload::wrapped, ""},
    {ErrorKind::WithoutContainerId, "WithoutContainerId", Payload::none, "Without container id"},
    {ErrorKind::NoRunningContainers, "NoRunningContainers", Payload::none, "No running containers"},
    {ErrorKind::CloseChannelNotFound, "CloseChannelNotFound", Payload::none, "Close channel not found"},
    {ErrorKind::ContainerNotFound, "ContainerNotFound", Payload::none, "Container not found"},
    {ErrorKind::ContainerNotRunning, "ContainerNotRunning", Payload::none, "Container not running"},
    {ErrorKind::FailedToStartExec, "FailedToStartExec", Payload::none, "Failed to start exec"},
    {ErrorKind::ExecIdNotFound, "ExecIdNotFound", Payload::none, "Exec ID not found for container"},
    {ErrorKind::InternalServerError, "InternalServerError", Payload::text, "Internal server error: "},
    {ErrorKind::ForwardError, "ForwardError", Payload::wrapped, "Forward error: "},
    {ErrorKind::ShellError, "ShellError", Payload::wrapped, "Tarnowick shell error: "},
    {ErrorKind::InvalidUtf8, "InvalidUtf8", Payload::wrapped, "InvalidUtf8: "},
    {ErrorKind::DecodeError, "DecodeError", Payload::wrapped, "Decode error: "},
    {ErrorKind::IoError, "IoError", Payload::wrapped, "IO error: "},
    {ErrorKind::HttpRequestError, "HttpRequestError", Payload::wrapped, "HTTP request error: "},
    {ErrorKind::Command, "Command", Payload::text, "Command error: "},
    {ErrorKind::Other, "Other", Payload::text, "Other error: "},
    {ErrorKind::RegistryError, "RegistryError", Payload::text, "Registry error: "},
    {ErrorKind::KubeClientError, "KubeClientError", Payload::text, "Kube client error: "},
    {ErrorKind::K3dNotInstalled, "K3dNotInstalled", Payload::none, "k3d not installed"},
    {ErrorKind::K3dCommandFailed, "K3dCommandFailed", Payload::text, "k3d command failed: "},
    {ErrorKind::ClusterNotFound, "ClusterNotFound", Payload::text, "Cluster not found: "},
    {ErrorKind::NamespaceNotFound, "NamespaceNotFound", Payload::text, "Namespace not found: "},
    {ErrorKind::Conflict, "Conflict", Payload::text, "Conflict: "},
    {ErrorKind::NotFound, "NotFound", Payload::text, "Not found: "},
    {ErrorKind::KubeconfigParseError, "KubeconfigParseError", Payload::text, "Kubeconfig parse error: "},
    {ErrorKind::PortForwardFailed, "PortForwardFailed", Payload::text, "Port forward failed: "},
}};

// Also catches a row left out: the array's tail is then zero-filled, and its kind, LockError with
// value 0, does not equal its index.
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (static_cast<std::size_t>(rows[i].kind) != i) return false;
  return true;
}
static_assert(rows_in_order(), "one row per variant, in declaration order");

// No bounds check; the assertion above makes the index right for every declared variant.
const Row& row(ErrorKind kind) { return rows[static_cast<std::size_t>(kind)]; }

// Escapes just quotes and backslashes, so a"b becomes "a\"b"; a line break passes through as it
// is.
std::string quote_text(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}


}  // namespace

WrappedError::WrappedError(std::string text, std::string diagnostic)
    : text_(std::move(text)), diagnostic_(std::move(diagnostic)) {}

// Keeps the text alone. No original is stored, so get() returns null for every type.
WrappedError WrappedError::of(const std::exception& e) { return WrappedError(e.what()); }

// The three-argument call picks the template, which stores the code for get<std::error_code>().
// Value 2 of the generic category gives a diagnostic that starts with generic:2, followed by the
// quoted message.
WrappedError WrappedError::of(const std::error_code& ec) {
  return WrappedError::of(ec, ec.message(), fmt::format("{}:{} \"{}\"", ec.category().name(), ec.value(), ec.message()));
}

std::string WrappedError::diagnostic() const { return diagnostic_.empty() ? quote_text(text_) : diagnostic_; }

// For a variant without payload, text_ already holds the fixed display text; adding the prefix as
// well would show it twice.
AppError::AppError(ErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {
  const Row& r = row(kind);
  display_ = r.payload == Payload::none ? std::string(r.display) : std::string(r.display) + text_;
}

// text_ is declared before wrapped_ and so is copied before the move empties the argument; keep
// that member order. Copies of the AppError share the one immutable WrappedError.
AppError::AppError(ErrorKind kind, WrappedError wrapped)
    : kind_(kind), text_(wrapped.text()), wrapped_(std::make_shared<const WrappedError>(std::move(wrapped))) {
  display_ = std::string(row(kind).display) + text_;
}

// The fixed text is passed as the payload, so message() is not empty for these variants and equals
// display().
#define TW_NONE(fn, Kind) \
  AppError AppError::fn() { return AppError(ErrorKind::Kind, std::string(row(ErrorKind::Kind).display)); }
TW_NONE(no_client_found, NoClientFound)
TW_NONE(unhealthy_client, UnHealthyClient)
TW_NONE(without_container_id, WithoutContainerId)
TW_NONE(no_running_containers, NoRunningContainers)
TW_NONE(close_channel_not_found, CloseChannelNotFound)
TW_NONE(container_not_found, ContainerNotFound)
TW_NONE(container_not_running, ContainerNotRunning)
TW_NONE(failed_to_start_exec, FailedToStartExec)
TW_NONE(exec_id_not_found, ExecIdNotFound)
TW_NONE(k3d_not_installed, K3dNotInstalled)
#undef TW_NONE

AppError AppError::lock_error() {
  // There is no original error object here, so both forms are given as literals; diagnostic()
  // yields LockError(TryLockError(())).
  return AppError(ErrorKind::LockError, WrappedError("operation would block", "TryLockError(())"));
}

// The text is the bare payload. Callers leave out the prefix, since the constructor adds it:
// not_found("x") displays as "Not found: x".
#define TW_TEXT(fn, Kind) \
  AppError AppError::fn(std::string text) { return AppError(ErrorKind::Kind, std::move(text)); }
TW_TEXT(forward_client_error, ForwardClientError)
TW_TEXT(internal_server_error, InternalServerError)
TW_TEXT(command, Command)
TW_TEXT(other, Other)
TW_TEXT(registry_error, RegistryError)
TW_TEXT(kube_client_error, KubeClientError)
TW_TEXT(k3d_command_failed, K3dCommandFailed)
TW_TEXT(cluster_not_found, ClusterNotFound)
TW_TEXT(namespace_not_found, NamespaceNotFound)
TW_TEXT(conflict, Conflict)
TW_TEXT(not_found, NotFound)
TW_TEXT(kubeconfig_parse_error, KubeconfigParseError)
TW_TEXT(port_forward_failed, PortForwardFailed)
#undef TW_TEXT

#define TW_WRAPPED(fn, Kind) \
  AppError AppError::fn(WrappedError error) { return AppError(ErrorKind::Kind, std::move(error)); }
TW_WRAPPED(docker_api_error, DockerApiError)
TW_WRAPPED(serialize_error, SerializeError)
TW_WRAPPED(forward_error, ForwardError)
TW_WRAPPED(shell_error, ShellError)
TW_WRAPPED(invalid_utf8, InvalidUtf8)
TW_WRAPPED(decode_error, DecodeError)
TW_WRAPPED(io_error, IoError)
TW_WRAPPED(http_request_error, HttpRequestError)
#undef TW_WRAPPED

AppError AppError::serialize_error(const util::JsonError& error) {
  // Passing the message as a second argument selects the template, which keeps the JsonError
  // itself for get(); the one-argument form would keep only its text.
  return serialize_error(WrappedError::of(error, error.what()));
}
AppError AppError::error(std::string message) { return AppError(ErrorKind::Error, WrappedError(std::move(message))); }
AppError AppError::io_error(const std::error_code& ec) { return io_error(WrappedError::of(ec)); }
AppError AppError::http_request_error(std::string text) { return http_request_error(WrappedError(std::move(text))); }

std::string_view AppError::type() const { return row(kind_).name; }
const std::string& AppError::message() const { return text_; }
std::string AppError::display() const { return display_; }

// The three shapes are NoClientFound, NotFound("x") and, for a wrapped error, the variant name
// around that error's own diagnostic, which is not quoted again.
std::string AppError::diagnostic() const {
  const Row& r = row(kind_);
  switch (r.payload) {
    case Payload::none: return std::string(r.name);
    case Payload::text: return fmt::format("{}({})", r.name, quote_text(text_));
    // wrapped_ is set here because the factories of all variants marked wrapped go through the
    // WrappedError constructor.
    case Payload::wrapped: return fmt::format("{}({})", r.name, wrapped_->diagnostic());
  }
  // Reached only by a payload value outside the enum; it gives every path a return value.
  return std::string(r.name);
}

std::string app_error_message(const AppError& error) { return error.display(); }

// Uses message(), not display(): not_found("x") gives type "NotFound" and message "x".
Json serialize_app_error(const AppError& error) {
  return Json{{"type", std::string(error.type())}, {"message", error.message()}};
}

std::string app_error_diagnostic(const AppError& error) { return error.diagnostic(); }

ForwardErrorRecord app_error_from_forward(AppError error) {
  // The default case loses the variant's name, so it sends the display text, whose prefix still
  // tells what happened: not_found("x") becomes InternalServerError with "Not found: x".
  switch (error.kind()) {
    case ErrorKind::DockerApiError:
    case ErrorKind::ForwardError: return {std::string(error.type()), error.message()};
    default: return {"InternalServerError", error.display()};
  }
}

}  // namespace dispatch
