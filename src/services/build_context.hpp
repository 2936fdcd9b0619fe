#pragma once
// The build context of an image build: the folder the build sees, the ignore
// rules of its .dockerignore (gitignore syntax, case-sensitive, rooted at the
// context folder) and the tar archive of what the rules keep.
//
// The archive holds regular files only, named by their path below the
// context with "/" between names (GNU long-name entries for names past 100
// bytes), with the file's permission bits and modification time (0 before
// 1970), owner 0, and ends with two zero blocks. Links are followed while
// their target stays inside the context; one that leaves it, dangles or
// leads back into a folder being walked fails the archive naming it. Folders
// the rules exclude are never entered. The archive is spooled to a private
// temporary file, so memory does not grow with the context.
#include "services/spooled_archive.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

// The context path of a build: `context_path` when given, else the folder
// of `dockerfile_path` ("." for a bare file name).
std::string resolve_context_path(std::string_view dockerfile_path, const std::optional<std::string>& context_path);

class IgnoreRules {
 public:
  // One line of the ignore file; blank lines and comments add nothing.
  void add_line(std::string_view line);
  // Whether the last rule that matches `relative` (names joined by "/")
  // excludes it; false when none matches.
  bool excludes(std::string_view relative, bool is_dir) const;
  bool empty() const { return rules_.empty(); }

 private:
  struct Rule {
    std::vector<std::string> segments;  // "**" stands for any number of folders
    bool negated = false;
    bool dir_only = false;
  };
  std::vector<Rule> rules_;
};

// The rules of `ignore_file`; none when it does not exist. A file that
// cannot be read keeps the lines read so far and logs "No .dockerignore file".
IgnoreRules read_ignore_rules(const std::filesystem::path& ignore_file);

struct ContextResult {
  std::shared_ptr<SpooledArchive> archive;  // set on success
  std::string error;                        // else the reason
};

// The folder a context path stands for: itself, or the folder of a file.
// Fails with "Context path does not exist: {context}".
ContextResult create_build_context(const std::string& context);

// The archive of `dir` under `rules` written to `out` (blocking). Throws
// std::runtime_error with the reason.
void write_context_archive(const std::filesystem::path& dir, const IgnoreRules& rules, int out_fd);

}  // namespace services
