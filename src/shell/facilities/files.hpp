#pragma once
// File access for the pages: only the files and folders the user chose in a
// dialog since start (plus what a grant's scope allows), refused otherwise
// with "forbidden path: {}". The dialog facility records each choice.
#include "shell/capabilities.hpp"
#include "shell/shell.hpp"

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shell {

class ChosenPaths {
 public:
  // A chosen folder allows everything inside it.
  void add(const std::filesystem::path& path, bool directory);
  bool allows(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> files_, folders_;
};

// True when `path` is chosen, or matches an allowed entry of the scope, and
// matches none of its denied entries. "$APPDATA" in an entry stands for the
// application data folder.
bool path_allowed(const Scope& scope, const ChosenPaths* chosen, const std::filesystem::path& path,
                  const std::filesystem::path& app_data);

// The same path with links and ".." resolved as far as it exists.
std::filesystem::path canonical_form(const std::filesystem::path& path);

// fs: read_text_file {path}, read_file {path} (a list of byte values),
// write_text_file {path, data}, write_file {path, data: byte values},
// exists {path}. Off the main thread.
void register_fs_facility(Shell& shell, std::shared_ptr<ChosenPaths> chosen);

// Answers that end-to-end tests queue for the next dialogs instead of a
// person choosing ("plugin:automation|dialog_answer"); empty: show the dialog.
class DialogAnswers {
 public:
  void push(std::optional<std::vector<std::string>> paths);
  // The next queued answer; nothing when none is queued.
  std::optional<std::optional<std::vector<std::string>>> pop();

 private:
  std::mutex mutex_;
  std::deque<std::optional<std::vector<std::string>>> queue_;
};

// dialog: open {title?, defaultPath?, directory?, multiple?, filters?:
// [{name, extensions}]} -> path, [paths] (multiple) or null; save {title?,
// defaultPath?, filters?} -> path or null. Chosen paths join `chosen`.
void register_dialog_facility(Shell& shell, std::shared_ptr<ChosenPaths> chosen,
                              std::shared_ptr<DialogAnswers> answers);

// opener: open_url {url, with?} within the URL scope, open_path {path, with?}
// within the path scope, through the desktop's opener (xdg-open).
void register_opener_facility(Shell& shell);

}  // namespace shell
