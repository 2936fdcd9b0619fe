#include "util/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace util {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// What a lead byte of more than one byte starts: how many continuation bytes follow and the
// range the first of them must fall in (the later ones are 80-BF). Overlong forms, surrogates and
// code points above U+10FFFF are not well formed, so their leads narrow that range or are none.
struct Lead {
  std::uint8_t need;
  unsigned char lo, hi;
};
std::optional<Lead> lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return Lead{1, 0x80, 0xBF};
  if (b == 0xE0) return Lead{2, 0xA0, 0xBF};
  if (b == 0xED) return Lead{2, 0x80, 0x9F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return Lead{2, 0x80, 0xBF};
  if (b == 0xF0) return Lead{3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return Lead{3, 0x80, 0xBF};
  if (b == 0xF4) return Lead{3, 0x80, 0x8F};  // nothing above U+10FFFF
  return std::nullopt;
}

// Length of the valid sequence that starts at `i`, or 0 when the bytes from
// `i` on are not one; `*consumed` then holds the length of the maximal invalid
// subpart (at least 1), which is what one replacement character stands for.
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t* consumed) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  auto lead = lead_of(b);
  if (!lead) {
    *consumed = 1;
    return 0;
  }
  std::size_t need = lead->need;
  unsigned char lo = lead->lo, hi = lead->hi;
  std::size_t j = i + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) break;
    auto c = static_cast<unsigned char>(s[j]);
    if (c < lo || c > hi) break;
    lo = 0x80, hi = 0xBF;
    if (k + 1 == need) return need + 1;
  }
  *consumed = j - i;
  return 0;
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
  if (i >= bytes.size()) return 0;
  std::size_t consumed = 0;
  return valid_sequence(bytes, i, &consumed);
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t consumed = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = valid_sequence(bytes, i, &consumed);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void Utf16Length::add(std::string_view piece) {
  if (bad_) return;
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const auto* end = p + piece.size();
  while (p < end) {
    unsigned char b = *p++;
    if (need_ > 0) {
      if (b < lo_ || b > hi_) return void(bad_ = true);
      --need_;
      lo_ = 0x80;
      hi_ = 0xBF;
      continue;
    }
    if (b < 0x80) {
      ++units_;
      continue;
    }
    auto lead = lead_of(b);
    if (!lead) return void(bad_ = true);
    need_ = lead->need;
    lo_ = lead->lo;
    hi_ = lead->hi;
    if (need_ == 3) ++units_;  // a surrogate pair
    ++units_;
  }
}

std::optional<std::size_t> Utf16Length::result() const {
  if (bad_ || need_ > 0) return std::nullopt;
  return units_;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t consumed = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = valid_sequence(bytes, i, &consumed);
    if (n == 0) {
      out += replacement;
      i += consumed;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::optional<std::string> utf16_to_utf8(std::string_view bytes, bool little) {
  if (bytes.size() % 2) return std::nullopt;
  auto unit = [&](std::size_t i) {
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b));
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return std::nullopt;
      char16_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace util
