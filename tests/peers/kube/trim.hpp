#pragma once
// Spaces and tabs cut from both ends of a piece of a header or a query: the
// white space HTTP allows around a media type's parameters and the server
// allows around a selector's terms.
#include <string>

namespace kube {

inline std::string trim_blanks(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace kube
