/*
 * Builds the path and query text of requests. One encoder handles segments, keys and values, while
 * the separators are added outside it, so a separator inside a name cannot be mistaken for a real
 * one.
 */
#include "util/url.hpp"

namespace util {

namespace {
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_encoded(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15: byte 0xC3 becomes %C3.
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
}
}  // namespace

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_encoded(out, text);
  return out;
}

std::string path(std::initializer_list<std::string_view> segments) {
  std::string out;
  for (auto s : segments) {
    out.push_back('/');
    append_encoded(out, s);
  }
  return out;
}

std::string target(std::string_view path, const Query& query) {
  // The path is copied as it stands, so it must already be encoded, as path() returns it.
  std::string out(path);
  char sep = '?';
  for (const auto& [key, value] : query) {
    out.push_back(sep);
    append_encoded(out, key);
    out.push_back('=');
    append_encoded(out, value);
    sep = '&';
  }
  return out;
}

}  // namespace util
