#pragma once
// Running the docker client's compose plugin: the project options every verb
// shares, the command line they become, how a run's outcome becomes the
// answer, and the private stack file a deployment hands to compose.
#include "dispatch/result.hpp"
#include "platform/process.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

// The project options of every compose verb; read from the same object as
// each verb's own keys.
struct ComposeGlobalOptions {
  std::string project_name;
  // Compose's label form: one text, files separated by commas.
  std::optional<std::string> config_files;
  std::optional<std::string> working_dir;
  std::optional<std::string> env_file;
  std::optional<std::string> profile;
  std::optional<std::string> progress;
  std::optional<bool> dry_run;
};
TW_JSON_RECORD(ComposeGlobalOptions, (project_name, "projectName"), (config_files, "configFiles"),
               (working_dir, "workingDir"), (env_file, "envFile"), (profile), (progress), (dry_run, "dryRun"))

// compose -p NAME, then -f FILE for each file of `configFiles` (compose reads
// one file per -f; empty pieces name no file), --env-file, --profile,
// --progress when given, and --dry-run when true.
std::vector<std::string> compose_global_args(const ComposeGlobalOptions& options);

// What is kept of each output stream of a compose run: a pull or a followed
// `up` may write without end.
inline constexpr std::size_t kComposeOutputTail = 1 << 20;

// Runs the prepared child to its end (standard input empty, no time limit)
// and judges it: a child that cannot start is IoError with the reason, exit 0
// answers its standard output, any other exit is Command with its standard
// error. Output beyond the kept tail is dropped, and the answer says so.
boost::asio::awaitable<dispatch::Result<std::string>> run_docker_cli(platform::ProcessSpec spec);

// The answer text of a finished run: the stream as UTF-8 (invalid bytes
// replaced), headed by a note when its start was dropped.
std::string compose_output_text(const std::string& kept, std::uint64_t dropped);

// Refuses an environment the child could not be given: an empty name, or a
// name holding "=" or NUL, or a value holding NUL. Nothing else is judged.
std::optional<dispatch::AppError> invalid_environment(const std::map<std::string, std::string>& variables);

// A compose file written for one run: a fresh folder of the user's own (0700)
// under the temporary folder, holding only "tarnowick-stack-<unique>.yml",
// created exclusively (0600). Compose reads ".env" beside its file, so nothing
// planted or left by another run is ever read. Both go when it is destroyed.
class StackFile {
 public:
  // IoError with the system's reason when the folder or file cannot be made
  // or written; nothing is left behind then.
  static dispatch::Result<StackFile> write(std::string_view content);

  StackFile(StackFile&& other) noexcept;
  StackFile& operator=(StackFile&&) = delete;
  StackFile(const StackFile&) = delete;
  ~StackFile();

  const std::filesystem::path& path() const { return file_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  StackFile(std::filesystem::path folder, std::filesystem::path file);
  std::filesystem::path folder_, file_;
};

}  // namespace services
