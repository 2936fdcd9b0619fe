/*
 * Answers the page's questions about the operating system. Platform, family, architecture and the
 * like are fixed at registration, while the kernel release and the locale are read anew on each
 * call.
 */
#include "shell/facilities/facilities.hpp"

#include <sys/utsname.h>

#include <cstdlib>
#include <string>

namespace shell {
namespace {

// "en_US.UTF-8" -> "en-US"; nothing for the C locale.
Json locale_tag() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // An empty variable counts as unset, and the next one is tried.
    if (!v || !*v) continue;
    std::string tag(v);
    // Cuts the encoding and the modifier: "de_DE@euro" becomes "de_DE" and, below, "de-DE".
    tag = tag.substr(0, tag.find_first_of(".@"));
    // Checked after the cut, so "C.UTF-8" ends here too, without trying the next variable.
    if (tag == "C" || tag == "POSIX") return nullptr;
    for (char& c : tag)
      if (c == '_') c = '-';
    return tag;
  }
  return nullptr;
}

}  // namespace

void register_os_facility(Shell& shell) {
  auto constant = [&shell](const char* command, Json value) {
    shell.register_facility(std::string("plugin:os|") + command,
                            [value](const FacilityCall&, dispatch::CallReply reply) { reply.resolve(value); });
  };
  constant("platform", "linux");
  constant("os_type", "linux");
  constant("family", "unix");
  constant("arch", "x86_64");
  constant("exe_extension", "");
  shell.register_facility("plugin:os|version", [](const FacilityCall&, dispatch::CallReply reply) {
    // The version is the kernel release, or empty text when uname fails.
    utsname u{};
    reply.resolve(uname(&u) == 0 ? std::string(u.release) : std::string());
  });
  shell.register_facility("plugin:os|locale",
                          [](const FacilityCall&, dispatch::CallReply reply) { reply.resolve(locale_tag()); });
}

}  // namespace shell
