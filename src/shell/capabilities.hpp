#pragma once
// Which facility commands ("plugin:<facility>|<command>") the page of which
// window may call, and within which scopes. The set is fixed when the program
// is built; the application's own commands are never looked up here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Allowed and denied entries of one scope. Paths may begin with "$APPDATA";
// URLs are glob patterns where "*" matches any run of characters.
struct Scope {
  std::vector<std::string> allow_paths, deny_paths;
  std::vector<std::string> allow_urls, deny_urls;
};

// What an allowed call receives: the scopes of the grants that matched, joined
// with the facility's global scope.
struct Permit {
  Scope scope;
};

class CapabilitySet {
 public:
  // The windows "main" and "spotlight"; with `automation`, also the
  // "plugin:automation|*" commands that end-to-end tests use.
  static CapabilitySet application(bool automation);

  // Empty when the call is refused. `local_page`: the page comes from the
  // application's own origin (outside pages get nothing).
  std::optional<Permit> check(std::string_view command, std::string_view window, bool local_page) const;

  struct Grant {
    std::string command;               // full name, or "plugin:<facility>|*"
    std::vector<std::string> windows;  // window-label patterns
    std::optional<Scope> scope;        // the grant's own scope
  };

 private:
  std::vector<Grant> grants_;
  std::vector<std::pair<std::string, Scope>> global_scopes_;  // facility -> scope
};

// "*" matches any run of characters, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

// The refusal text of a command that no grant allows.
std::string acl_refusal(std::string_view command);

}  // namespace shell
