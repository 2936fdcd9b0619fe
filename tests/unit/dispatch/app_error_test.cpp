/*
 * Fixes what callers and the page see of an AppError: its type name, message, display text, JSON
 * form and diagnostic form. Errors are built through the factory functions and then read back
 * through the accessors and the free functions of dispatch. The first test is the reference table,
 * and it compares its number of distinct names with error_kind_count, so a new kind needs a row
 * there. The others cover the value kept inside a wrapped error and the conversion applied to
 * errors from forwarding. The tests share no state and can run in any order.
 */
#include "dispatch/app_error.hpp"

#include <gtest/gtest.h>

#include <set>

namespace app_error_cases {

using dispatch::AppError;
using dispatch::WrappedError;

// The message is the payload alone, while the display text may put a prefix before it:
// not_found("") has an empty message but displays "Not found: ". Variants without a payload use
// one fixed text for both, except LockError, whose display adds a prefix.
TEST(AppError, EveryVariantHasItsNameMessageAndDisplay) {
  // The expected texts are literals and are not built from one another, so a changed prefix shows
  // up. The IoError row takes its message from the standard library's text for the error code.
  struct Case {
    AppError error;
    const char* type;
    const char* message;
    const char* display;
  } cases[] = {
      {AppError::lock_error(), "LockError", "operation would block", "Failed to acquire lock: operation would block"},
      {AppError::forward_client_error("t"), "ForwardClientError", "t", "Forwarding client error: t"},
      {AppError::no_client_found(), "NoClientFound", "No client found", "No client found"},
      {AppError::docker_api_error(WrappedError("engine says no")), "DockerApiError", "engine says no",
       "engine says no"},
      {AppError::unhealthy_client(), "UnHealthyClient", "Unhealthy client", "Unhealthy client"},
      {AppError::serialize_error(util::JsonError("missing field `port`")), "SerializeError", "missing field `port`",
       "missing field `port`"},
      {AppError::error("outer"), "Error", "outer", "outer"},
      {AppError::without_container_id(), "WithoutContainerId", "Without container id", "Without container id"},
      {AppError::no_running_containers(), "NoRunningContainers", "No running containers", "No running containers"},
      {AppError::close_channel_not_found(), "CloseChannelNotFound", "Close channel not found",
       "Close channel not found"},
      {AppError::container_not_found(), "ContainerNotFound", "Container not found", "Container not found"},
      {AppError::container_not_running(), "ContainerNotRunning", "Container not running", "Container not running"},
      {AppError::failed_to_start_exec(), "FailedToStartExec", "Failed to start exec", "Failed to start exec"},
      {AppError::exec_id_not_found(), "ExecIdNotFound", "Exec ID not found for container",
       "Exec ID not found for container"},
      {AppError::internal_server_error("t"), "InternalServerError", "t", "Internal server error: t"},
      {AppError::forward_error(WrappedError("Authentication failed")), "ForwardError", "Authentication failed",
       "Forward error: Authentication failed"},
      {AppError::shell_error(WrappedError("window not found")), "ShellError", "window not found",
       "Tarnowick shell error: window not found"},
      {AppError::invalid_utf8(WrappedError("invalid utf-8 sequence")), "InvalidUtf8", "invalid utf-8 sequence",
       "InvalidUtf8: invalid utf-8 sequence"},
      {AppError::decode_error(WrappedError("Invalid padding")), "DecodeError", "Invalid padding",
       "Decode error: Invalid padding"},
      {AppError::io_error(std::make_error_code(std::errc::no_such_file_or_directory)), "IoError",
       "No such file or directory", "IO error: No such file or directory"},
      {AppError::http_request_error(WrappedError("timed out")), "HttpRequestError", "timed out",
       "HTTP request error: timed out"},
      {AppError::command("t"), "Command", "t", "Command error: t"},
      {AppError::other("t"), "Other", "t", "Other error: t"},
      {AppError::registry_error("t"), "RegistryError", "t", "Registry error: t"},
      {AppError::kube_client_error("t"), "KubeClientError", "t", "Kube client error: t"},
      {AppError::k3d_not_installed(), "K3dNotInstalled", "k3d not installed", "k3d not installed"},
      {AppError::k3d_command_failed("t"), "K3dCommandFailed", "t", "k3d command failed: t"},
      {AppError::cluster_not_found("t"), "ClusterNotFound", "t", "Cluster not found: t"},
      {AppError::namespace_not_found("t"), "NamespaceNotFound", "t", "Namespace not found: t"},
      {AppError::conflict("t"), "Conflict", "t", "Conflict: t"},
      {AppError::not_found(""), "NotFound", "", "Not found: "},
      {AppError::kubeconfig_parse_error("t"), "KubeconfigParseError", "t", "Kubeconfig parse error: t"},
      {AppError::port_forward_failed("t"), "PortForwardFailed", "t", "Port forward failed: t"},
  };
  // Collects the distinct type names for the completeness check after the loop.
  std::set<std::string> kinds;
  for (const auto& c : cases) {
    kinds.insert(std::string(c.error.type()));
    EXPECT_EQ(c.error.type(), c.type);
    EXPECT_EQ(dispatch::app_error_message(c.error), c.display) << c.type;
    // what() returns a C string, so the characters have to be compared; EXPECT_EQ would compare
    // addresses. It must agree with app_error_message.
    EXPECT_STREQ(c.error.what(), c.display) << c.type;
    // Exactly two members, type first.
    EXPECT_EQ(util::dump_json(dispatch::serialize_app_error(c.error)),
              util::dump_json(util::Json{{"type", c.type}, {"message", c.message}}));
  }
  // A kind without a row, or two kinds sharing a name, leaves the set smaller than the count and
  // fails here.
  EXPECT_EQ(kinds.size(), dispatch::error_kind_count);
}

// The diagnostic form depends on the payload. Without one, the name stands alone; a text payload
// is quoted and its inner quotes are escaped; a wrapped error shows its own diagnostic text
// without quotes.
TEST(AppError, DiagnosticFormNamesTheVariantAndItsPayload) {
  EXPECT_EQ(dispatch::app_error_diagnostic(AppError::container_not_running()), "ContainerNotRunning");
  EXPECT_EQ(dispatch::app_error_diagnostic(AppError::command("say \"hi\"")), R"(Command("say \"hi\""))");
  // The second argument of WrappedError is the diagnostic text. The message "x" must not appear in
  // the result.
  EXPECT_EQ(dispatch::app_error_diagnostic(AppError::forward_error(WrappedError("x", "ConnectionTimeout"))),
            "ForwardError(ConnectionTimeout)");
  EXPECT_EQ(dispatch::app_error_diagnostic(AppError::error("boom")), R"(Error("boom"))");
}

// Code that receives an AppError can get back the original error by its type, for instance to act
// on a status code instead of parsing the message.
TEST(AppError, WrappedErrorKeepsTheOriginalValue) {
  // Declared locally, so dispatch cannot know the type; the wrapper has to carry an arbitrary one.
  struct EngineFailure {
    int status;
  };
  // The value and its text are given separately; the message below comes from the text, not from
  // the status.
  auto e = AppError::docker_api_error(WrappedError::of(EngineFailure{404}, "No such container: x"));
  // ASSERT is needed here and on the next line, because the pointers are dereferenced afterwards.
  ASSERT_NE(e.wrapped(), nullptr);
  ASSERT_NE(e.wrapped()->get<EngineFailure>(), nullptr);
  EXPECT_EQ(e.wrapped()->get<EngineFailure>()->status, 404);
  // Asking for another type gives null and no conversion, even though the stored struct holds just
  // an int.
  EXPECT_EQ(e.wrapped()->get<int>(), nullptr);
  EXPECT_EQ(e.message(), "No such container: x");
  EXPECT_EQ(AppError::command("x").wrapped(), nullptr);
}

// Engine and forward errors keep their type and message. The others become InternalServerError
// with the display text as message, prefix included, so other("x") arrives as "Other error: x" and
// the original kind stays readable.
TEST(AppError, FromForwardKeepsEngineAndForwardErrorsAndWrapsTheRest) {
  struct Case {
    AppError error;
    const char* type;
    const char* message;
  } cases[] = {
      {AppError::docker_api_error(WrappedError("engine text")), "DockerApiError", "engine text"},
      {AppError::forward_error(WrappedError("Connection timed out")), "ForwardError", "Connection timed out"},
      {AppError::other("x"), "InternalServerError", "Other error: x"},
      {AppError::command("y"), "InternalServerError", "Command error: y"},
      {AppError::no_client_found(), "InternalServerError", "No client found"},
  };
  // Not const, because the error is moved out of the case. The expected texts are separate members
  // and remain valid after the move.
  for (auto& c : cases) {
    auto record = dispatch::app_error_from_forward(std::move(c.error));
    EXPECT_EQ(util::dump_json(json_codec::to_json(record)),
              util::dump_json(util::Json{{"type", c.type}, {"message", c.message}}));
  }
}

}  // namespace app_error_cases
