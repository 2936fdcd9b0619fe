/*
 * Prepares and judges runs of the docker client's compose command. compose_global_args turns
 * options into leading arguments, invalid_environment vets variables, and StackFile keeps a
 * compose file on disk for as long as the object lives. run_docker_cli awaits the child and maps
 * its outcome to text or an AppError. A StackFile must outlive the run that reads its path, since
 * its destructor deletes the folder.
 */
#include "services/compose_cli.hpp"

#include "dispatch/app_error.hpp"
#include "util/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace services {

using dispatch::AppError;
using dispatch::Result;

std::vector<std::string> compose_global_args(const ComposeGlobalOptions& options) {
  std::vector<std::string> args{"compose", "-p", options.project_name};
  if (options.config_files) {
    std::string_view rest = *options.config_files;
    while (true) {
      auto comma = rest.find(',');
      // Without a comma, substr gets npos and takes the whole rest. "a.yml,,b.yml" gives -f a.yml
      // -f b.yml, and an empty text gives no -f.
      std::string_view file = rest.substr(0, comma);
      if (!file.empty()) {
        args.emplace_back("-f");
        args.emplace_back(file);
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  auto pair = [&](const char* flag, const std::optional<std::string>& value) {
    if (!value) return;
    args.emplace_back(flag);
    args.push_back(*value);
  };
  pair("--env-file", options.env_file);
  pair("--profile", options.profile);
  pair("--progress", options.progress);
  if (options.dry_run.value_or(false)) args.emplace_back("--dry-run");
  return args;
}

std::string compose_output_text(const std::string& kept, std::uint64_t dropped) {
  // Dropping the start of a stream can cut a character in half, so the kept bytes may begin with
  // invalid UTF-8 that has to be replaced.
  std::string text = util::utf8_lossy(kept);
  if (dropped == 0) return text;
  return "[" + std::to_string(dropped) + " earlier bytes of output dropped]\n" + text;
}

boost::asio::awaitable<Result<std::string>> run_docker_cli(platform::ProcessSpec spec) {
  // Overrides whatever limit the caller put in the spec.
  spec.keep_tail = kComposeOutputTail;
  auto run = co_await platform::run_process(std::move(spec));
  if (run.status != platform::ProcessResult::Status::exited)
    co_return AppError::io_error(dispatch::WrappedError(run.failure));
  if (run.exit_code == 0) co_return compose_output_text(run.out, run.out_dropped);
  co_return AppError::command(compose_output_text(run.err, run.err_dropped));
}

// Reports the first bad entry in name order. The message for a bad value names the variable but
// leaves the value out.
std::optional<AppError> invalid_environment(const std::map<std::string, std::string>& variables) {
  for (const auto& [name, value] : variables) {
    if (!platform::valid_env_name(name))
      return AppError::other("Invalid environment variable name: \"" + name + "\"");
    if (value.find('\0') != std::string::npos)
      return AppError::other("Invalid value of environment variable " + name + ": it holds a NUL character");
  }
  return std::nullopt;
}

namespace {

AppError io_error_now(int err) { return AppError::io_error(std::error_code(err, std::generic_category())); }

}  // namespace

StackFile::StackFile(std::filesystem::path folder, std::filesystem::path file)
    : folder_(std::move(folder)), file_(std::move(file)) {}

// exchange leaves the source's folder_ empty, which its destructor takes as nothing to delete. A
// plain move would not promise that, and the folder could be removed under the new owner.
StackFile::StackFile(StackFile&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), file_(std::exchange(other.file_, {})) {}

StackFile::~StackFile() {
  if (folder_.empty()) return;
  std::error_code ec;
  // Takes an error_code so that a failed removal does not throw out of the destructor.
  std::filesystem::remove_all(folder_, ec);
}

Result<StackFile> StackFile::write(std::string_view content) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return AppError::io_error(ec);
  std::string pattern = (base / "tarnowick-stack-XXXXXX").string();
  // mkdtemp makes the folder 0700 under a name nobody could have planted.
  if (!::mkdtemp(pattern.data())) return io_error_now(errno);
  std::filesystem::path folder = pattern;
  std::string unique = folder.filename().string().substr(std::string_view("tarnowick-stack-").size());
  // Built before the file is opened, so each error return below destroys it and removes the
  // folder. For the folder tarnowick-stack-a1B2c3 the file is tarnowick-stack-a1B2c3.yml.
  StackFile stack(folder, folder / ("tarnowick-stack-" + unique + ".yml"));
  int fd = ::open(stack.file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return io_error_now(errno);
  std::string_view rest = content;
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return io_error_now(err);
    }
    // write may accept fewer bytes than offered; the loop goes on with the remainder.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return io_error_now(errno);
  return stack;
}

}  // namespace services
