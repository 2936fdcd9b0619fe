/*
 * Runs a command on a channel of its own, collects its output and turns the ending into a string
 * or an exception. run_remote_command registers callbacks, sends the exec request and reads until
 * the channel closes, a signal is reported, a read fails or a limit is passed. The callbacks fill
 * an Ending while libssh handles incoming packets. remote_command_result then judges the outcome
 * from plain data, without a session.
 */
#include "forward/remote_command.hpp"

#include "forward/ssh_session.hpp"
#include "util/trim.hpp"
#include "util/utf8.hpp"

#include <fmt/format.h>
#include <libssh/callbacks.h>

#include <array>
#include <chrono>
#include <memory>
#include <thread>

namespace forward {

namespace {

constexpr std::array<std::string_view, 12> kStandardSignals = {"ABRT", "ALRM", "FPE",  "HUP",  "ILL",  "INT",
                                                               "KILL", "PIPE", "QUIT", "SEGV", "TERM", "USR1"};

// Names outside the list are marked: TERM stays TERM, while USR2 becomes Custom("USR2").
std::string signal_label(std::string_view name) {
  for (auto s : kStandardSignals)
    if (s == name) return std::string(name);
  return fmt::format("Custom(\"{}\")", name);
}

struct ChannelFree {
  void operator()(ssh_channel c) const {
    ssh_channel_close(c);
    ssh_channel_free(c);
  }
};

struct Ending {
  std::optional<std::uint32_t> exit_status;
  std::optional<ExitSignal> exit_signal;
};

void on_exit_status(ssh_session, ssh_channel, int status, void* userdata) {
  static_cast<Ending*>(userdata)->exit_status = static_cast<std::uint32_t>(status);
}

void on_exit_signal(ssh_session, ssh_channel, const char* signal, int core, const char* errmsg, const char*,
                    void* userdata) {
  static_cast<Ending*>(userdata)->exit_signal =
      ExitSignal{signal ? signal : "", core != 0, errmsg ? errmsg : ""};
}

}  // namespace

// Nothing can be escaped inside single quotes, so each quote in the text closes the word, adds a
// double-quoted one and opens it again. Empty text gives '', still one argument.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\"'\"'";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string remote_command_result(std::string_view command, const RemoteCommandOutput& output) {
  // Comes first because a killed command normally has no exit status and would otherwise be
  // reported as merely closed.
  if (output.exit_signal) {
    const auto& sig = *output.exit_signal;
    std::string message(util::trim_whitespace(sig.message));
    std::string head = fmt::format("remote command `{}` terminated by signal {}{}", command, signal_label(sig.name),
                                   sig.core_dumped ? " (core dumped)" : "");
    throw RemoteCommandError(message.empty() ? head : fmt::format("{}: {}", head, message));
  }
  if (!output.exit_status)
    throw RemoteCommandError(fmt::format("remote command `{}` closed without exit status 0", command));
  if (*output.exit_status == 0) {
    // Only a successful result must be valid UTF-8, since the caller gets it unchanged; error
    // output is converted lossily below because it only serves as message text.
    if (!util::is_valid_utf8(output.stdout_bytes))
      throw RemoteCommandError(fmt::format("remote command `{}` returned non-UTF8 output", command));
    return output.stdout_bytes;
  }
  std::string detail(util::trim_whitespace(util::utf8_lossy(output.stderr_bytes)));
  if (detail.empty()) detail = std::string(util::trim_whitespace(util::utf8_lossy(output.stdout_bytes)));
  if (detail.empty())
    throw RemoteCommandError(fmt::format("remote command `{}` exited with status {}", command, *output.exit_status));
  throw RemoteCommandError(
      fmt::format("remote command `{}` exited with status {}: {}", command, *output.exit_status, detail));
}

std::string run_remote_command(SshSession& session, const std::string& command, const ForwardSettings& settings) {
  ssh_session s = session.raw();
  std::unique_ptr<std::remove_pointer_t<ssh_channel>, ChannelFree> channel(ssh_channel_new(s));
  if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK)
    throw RemoteCommandError(fmt::format("failed to open SSH session channel for `{}`", command));

  Ending ending;
  ssh_channel_callbacks_struct callbacks{};
  callbacks.userdata = &ending;
  callbacks.channel_exit_status_function = on_exit_status;
  callbacks.channel_exit_signal_function = on_exit_signal;
  // Stores the struct's size, by which libssh tells which callbacks it has, so it must precede the
  // registration. Registering before the exec request keeps a quick command's status from being
  // missed.
  ssh_callbacks_init(&callbacks);
  ssh_set_channel_callbacks(channel.get(), &callbacks);

  if (ssh_channel_request_exec(channel.get(), command.c_str()) != SSH_OK) {
    if (ssh_get_error_code(s) == SSH_REQUEST_DENIED)
      throw RemoteCommandError(fmt::format("remote command failed before execution: `{}`", command));
    throw RemoteCommandError(fmt::format("failed to exec remote command `{}`", command));
  }

  RemoteCommandOutput output;
  const auto deadline = std::chrono::steady_clock::now() + settings.operation_timeout;
  std::array<char, 4096> buffer{};
  // Reads once from stream 0 (stdout) or 1 (stderr), waiting only when timeout_ms is above 0. The
  // limit covers both streams together: with 65536, exactly 65536 bytes pass and one more throws.
  auto take = [&](int stream, int timeout_ms) {
    int n = timeout_ms > 0 ? ssh_channel_read_timeout(channel.get(), buffer.data(), buffer.size(), stream, timeout_ms)
                           : ssh_channel_read_nonblocking(channel.get(), buffer.data(), buffer.size(), stream);
    if (n > 0) (stream ? output.stderr_bytes : output.stdout_bytes).append(buffer.data(), static_cast<size_t>(n));
    if (output.stdout_bytes.size() + output.stderr_bytes.size() > settings.max_command_output)
      throw RemoteCommandError(fmt::format("remote command `{}` printed more than {} KiB", command,
                                           settings.max_command_output / 1024));
    return n;
  };
  while (!ending.exit_signal) {
    // Sampled before the reads: bytes that arrive with the close are still fetched, as the loop
    // ends only when a channel already closed gave nothing on both streams.
    const bool closed = ssh_channel_is_closed(channel.get()) != 0;
    int out = take(0, closed ? 0 : 100);
    int err = take(1, 0);
    if (closed && out <= 0 && err <= 0) break;
    // What was collected is still judged below; without a status it is reported as closed.
    if (out == SSH_ERROR || err == SSH_ERROR) break;
    // At end of file the reads return at once; the close follows shortly.
    if (!closed && ssh_channel_is_eof(channel.get())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Checked on each pass, so output that keeps coming does not extend the time.
    if (std::chrono::steady_clock::now() > deadline)
      throw RemoteCommandError(fmt::format("remote command `{}` did not finish within {} s", command,
                                           std::chrono::duration_cast<std::chrono::seconds>(settings.operation_timeout).count()));
  }
  output.exit_status = ending.exit_status;
  output.exit_signal = ending.exit_signal;
  return remote_command_result(command, output);
}

}  // namespace forward
