#include "commands/image_paths.hpp"

#include "util/utf8.hpp"

#include <fmt/format.h>

#include <cctype>
#include <vector>

namespace commands {
namespace {

using dispatch::TextError;

enum class Kind { prefix, root, current, parent, normal };

struct Component {
  Kind kind;
  std::string_view text;
  bool operator==(const Component& o) const {
    if (kind != o.kind) return false;
    if (kind == Kind::root) return true;  // "\" and "/" are the same root
    if (kind != Kind::prefix) return text == o.text;
    // Drive letters name the same drive in either case.
    if (text.size() == 2 && o.text.size() == 2 && text[1] == ':' && o.text[1] == ':')
      return std::toupper(static_cast<unsigned char>(text[0])) == std::toupper(static_cast<unsigned char>(o.text[0]));
    return text == o.text;
  }
};

struct Parsed {
  std::vector<Component> parts;
  bool absolute = false;
};

bool is_sep(char c, PathFlavour f) { return c == '/' || (f == PathFlavour::windows && c == '\\'); }

// Length of a Windows prefix at the start of `p`: "C:" or "\\server\share"
// (the verbatim "\\?\" and device "\\.\" forms parse the same way).
std::size_t windows_prefix(std::string_view p) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') return 2;
  if (p.size() >= 3 && sep(p[0]) && sep(p[1]) && !sep(p[2])) {
    std::size_t i = 2;
    while (i < p.size() && !sep(p[i])) ++i;  // server
    if (i == p.size()) return i;
    ++i;
    while (i < p.size() && !sep(p[i])) ++i;  // share
    return i;
  }
  return 0;
}

// Repeated separators collapse, "." is dropped except at the start of a path
// without a root, a trailing separator means nothing.
Parsed parse(std::string_view p, PathFlavour f) {
  Parsed out;
  std::size_t i = 0;
  bool has_prefix = false, implicit_root = false;
  if (f == PathFlavour::windows) {
    if (std::size_t n = windows_prefix(p)) {
      out.parts.push_back({Kind::prefix, p.substr(0, n)});
      has_prefix = true;
      implicit_root = n != 2;  // a UNC share is rooted by itself
      i = n;
    }
  }
  bool root = false;
  if (i < p.size() && is_sep(p[i], f)) {
    out.parts.push_back({Kind::root, p.substr(i, 1)});
    root = true;
    while (i < p.size() && is_sep(p[i], f)) ++i;
  }
  out.absolute = f == PathFlavour::posix ? root : has_prefix && (root || implicit_root);
  bool first = true;
  while (i < p.size()) {
    std::size_t j = i;
    while (j < p.size() && !is_sep(p[j], f)) ++j;
    std::string_view part = p.substr(i, j - i);
    if (part == ".") {
      if (first && !root && !implicit_root) out.parts.push_back({Kind::current, part});
    } else if (part == "..") {
      out.parts.push_back({Kind::parent, part});
    } else {
      out.parts.push_back({Kind::normal, part});
    }
    first = false;
    i = j;
    while (i < p.size() && is_sep(p[i], f)) ++i;
  }
  return out;
}

// Joins like appending one path to another: a prefix starts afresh, a root
// keeps only the prefix, anything else is added behind a separator.
std::string join(const std::vector<Component>& parts, PathFlavour f) {
  const char sep = f == PathFlavour::windows ? '\\' : '/';
  std::string out;
  std::size_t prefix_len = 0;
  bool drive_only = false;  // "C:" + "a" is "C:a", relative to the drive's current folder
  for (const Component& c : parts) {
    switch (c.kind) {
      case Kind::prefix:
        out = std::string(c.text);
        prefix_len = out.size();
        drive_only = prefix_len == 2;
        break;
      case Kind::root:
        out.resize(prefix_len);
        out += sep;
        drive_only = false;
        break;
      default:
        if (!out.empty() && !is_sep(out.back(), f) && !drive_only) out += sep;
        drive_only = false;
        out += c.text;
    }
  }
  return out;
}

}  // namespace

dispatch::Result<std::string, TextError> relative_path_of(std::string_view path, std::string_view base,
                                                          PathFlavour flavour) {
  const auto fail = [&] { return TextError{fmt::format("Cannot compute relative path from '{}' to '{}'", base, path)}; };
  Parsed p = parse(path, flavour), b = parse(base, flavour);
  if (p.absolute != b.absolute) {
    if (p.absolute) return std::string(path);
    return fail();
  }
  // "./x" names the same place as "x". Dropping the leading "." of both up
  // front keeps it from shifting the walk ("./x" to "a" is "../a", not "a/..");
  // "." appears nowhere else, as parse drops it.
  auto strip_current = [](std::vector<Component>& v) {
    if (!v.empty() && v.front().kind == Kind::current) v.erase(v.begin());
  };
  strip_current(p.parts);
  strip_current(b.parts);

  std::vector<Component> out;
  std::size_t i = 0, j = 0;
  // Every component of base that the walk climbs out of gives one ".."; a ".."
  // there names a folder the walk cannot know, so no answer is right.
  auto climb_rest_of_base = [&]() -> bool {
    for (; j < b.parts.size(); ++j) {
      if (b.parts[j].kind == Kind::parent) return false;
      out.push_back({Kind::parent, ".."});
    }
    return true;
  };
  while (true) {
    bool more_p = i < p.parts.size(), more_b = j < b.parts.size();
    if (!more_p && !more_b) break;
    if (more_p && !more_b) {
      out.insert(out.end(), p.parts.begin() + static_cast<std::ptrdiff_t>(i), p.parts.end());
      break;
    }
    if (!more_p) {
      if (!climb_rest_of_base()) return fail();
      break;
    }
    const Component& a = p.parts[i];
    const Component& c = b.parts[j];
    if (out.empty() && a == c) {
      ++i, ++j;
      continue;
    }
    if (c.kind == Kind::parent) return fail();
    if (!climb_rest_of_base()) return fail();
    out.insert(out.end(), p.parts.begin() + static_cast<std::ptrdiff_t>(i), p.parts.end());
    break;
  }
  std::string joined = join(out, flavour);
  if (!util::is_valid_utf8(joined)) return TextError{"Failed to convert path to string"};
  return joined;
}

void register_relative_path_command(dispatch::CommandTable& table) {
  table.add_sync("calculate_relative_path", dispatch::params<std::string, std::string>("path", "base"),
                 [](std::string path, std::string base) { return relative_path_of(path, base); });
}

}  // namespace commands
