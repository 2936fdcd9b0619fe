#pragma once
// Records of the exec endpoints: a process started inside a running container.
#include "util/json_codec.hpp"

#include <optional>
#include <string>
#include <vector>

namespace engine {

// POST /containers/{id}/exec. Members not set are left out, so the engine's
// defaults apply (the container's user and working directory, no terminal).
struct ExecCreateBody {
  std::optional<bool> AttachStdin;
  std::optional<bool> AttachStdout;
  std::optional<bool> AttachStderr;
  std::optional<bool> Tty;
  std::optional<std::string> DetachKeys;
  std::optional<std::vector<std::string>> Env;
  std::optional<std::vector<std::string>> Cmd;
  std::optional<bool> Privileged;
  std::optional<std::string> User;
  std::optional<std::string> WorkingDir;
};
TW_JSON_RECORD_SKIP_ABSENT(ExecCreateBody, (AttachStdin), (AttachStdout), (AttachStderr), (Tty), (DetachKeys), (Env),
                           (Cmd), (Privileged), (User), (WorkingDir))

struct ExecCreateResponse {
  std::optional<std::string> Id;
};
TW_JSON_RECORD_SKIP_ABSENT(ExecCreateResponse, (Id))

// POST /exec/{id}/start. Tty must match the exec's own setting: dockerd frames
// the output of a terminal exec unless the start says Tty too.
struct ExecStartBody {
  bool Detach = false;
  bool Tty = false;
};
TW_JSON_RECORD(ExecStartBody, (Detach), (Tty))

}  // namespace engine
