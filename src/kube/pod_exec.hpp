#pragma once
// A process in a pod's container, reached over the server's channel
// WebSocket: a command run by exec, or the container's own process by attach.
// Output comes as it is written, input and terminal sizes go the other way,
// and the end says how the process ended.
#include "kube/client.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kube {

struct ExecOptions {
  std::string container;  // "": the pod's only container (the server refuses a choice it cannot make)
  bool stdin_ = false;
  bool stdout_ = true;
  bool stderr_ = true;  // with a terminal the server merges it into stdout
  bool tty = false;
};

struct ExecOutput {
  enum class Stream { out, err };
  Stream stream = Stream::out;
  std::string bytes;
};

// How the process ended, from the server's Status on the status channel.
struct ExecEnd {
  bool success = false;
  std::optional<int> exit_code;  // a process that ran and ended; 0 on success
  std::string message;           // the server's text for a failure ("command terminated with non-zero exit code: …")
  std::string reason;            // "NonZeroExitCode", "InternalError", …
};

class PodSession {
 public:
  explicit PodSession(std::unique_ptr<ChannelSocket> socket);
  ~PodSession();

  // The next piece of output; nothing once the session ended (end() then
  // says how). Throws KubeError::service when the connection breaks.
  boost::asio::awaitable<std::optional<ExecOutput>> next();
  // Standard input (the session must have been opened with stdin_).
  boost::asio::awaitable<void> write(std::string_view input);
  // The terminal's size in columns and rows (a session with tty).
  boost::asio::awaitable<void> resize(std::uint16_t columns, std::uint16_t rows);
  // The end of standard input. Only the v5 protocol can say it: returns false
  // when the server speaks v4, where input ends only with the session.
  boost::asio::awaitable<bool> close_stdin();
  // After next() returned nothing: the status the server sent, if it sent one
  // (a session closed by close() or a server that just hung up has none).
  const std::optional<ExecEnd>& end() const { return end_; }
  const std::string& protocol() const { return socket_->protocol(); }
  // From any thread of the runtime: ends the session; a pending next() returns nothing.
  void close();

 private:
  std::unique_ptr<ChannelSocket> socket_;
  std::optional<ExecEnd> end_;
  bool ended_ = false;
};

// Throws KubeError: request for a bad name, upgrade when the server refuses
// ("failed to switch protocol: 404 Not Found" for a pod that is not there).
boost::asio::awaitable<std::unique_ptr<PodSession>> exec(Client& client, std::string ns, std::string pod,
                                                         std::vector<std::string> command, ExecOptions options);
boost::asio::awaitable<std::unique_ptr<PodSession>> attach(Client& client, std::string ns, std::string pod,
                                                           ExecOptions options);

// The Status record of the status channel read into how the process ended.
ExecEnd read_exec_status(std::string_view status);

}  // namespace kube
