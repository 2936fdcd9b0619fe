#include "util/json_cursor.hpp"

#include "util/byte_scan.hpp"
#include "util/utf8.hpp"

#include <charconv>
#include <cstring>

namespace util {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a number that does not fit a double (already checked to be JSON)
// is too small rather than too large: the power of ten of its first nonzero
// digit is negative. Out of range, it is below 1e-300 or above 1e300.
bool below_smallest_double(const char* p, const char* end) {
  if (*p == '-') ++p;
  std::int64_t lead = 0;  // the power of ten of the first nonzero digit, before the exponent
  bool found = false;
  std::int64_t digits = 0;
  for (; p != end && is_digit(*p); ++p, ++digits)
    if (!found && *p != '0') {
      found = true;
      lead = -digits;  // fixed up below once the count of integer digits is known
    }
  if (found) lead += digits - 1;
  if (p != end && *p == '.') {
    ++p;
    for (std::int64_t place = 1; p != end && is_digit(*p); ++p, ++place)
      if (!found && *p != '0') {
        found = true;
        lead = -place;
      }
  }
  if (!found) return true;  // zero is never out of range; kept for safety
  std::int64_t exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool minus = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    for (; p != end && is_digit(*p); ++p)
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');  // far beyond any double; stops growing
    if (minus) exponent = -exponent;
  }
  return lead + exponent < 0;
}

}  // namespace

JsonCursor::JsonCursor(std::string_view text, JsonKeys keys)
    : pos_(text.data()), end_(text.data() + text.size()), keys_(keys) {
  // The tree reader skips a byte-order mark at the start, and only there.
  if (text.starts_with("\xEF\xBB\xBF")) pos_ += 3;
}

JsonCursor::Kind JsonCursor::peek() {
  skip_space();
  if (pos_ == end_) miss();
  switch (*pos_) {
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    case '-': return Kind::number;
    default:
      if (is_digit(*pos_)) return Kind::number;
      miss();
  }
}

void JsonCursor::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - pos_) < word.size() || std::memcmp(pos_, word.data(), word.size()) != 0) miss();
  pos_ += word.size();
}

void JsonCursor::null() {
  skip_space();
  literal("null");
}

bool JsonCursor::boolean() {
  skip_space();
  if (pos_ != end_ && *pos_ == 't') {
    literal("true");
    return true;
  }
  literal("false");
  return false;
}

JsonCursor::Number JsonCursor::number() {
  skip_space();
  const char* start = pos_;
  bool negative = false;
  if (pos_ != end_ && *pos_ == '-') {
    negative = true;
    ++pos_;
  }
  if (pos_ == end_) miss();
  if (*pos_ == '0') {
    ++pos_;
  } else if (is_digit(*pos_)) {
    while (pos_ != end_ && is_digit(*pos_)) ++pos_;
  } else {
    miss();
  }
  bool integral = true;
  if (pos_ != end_ && *pos_ == '.') {
    integral = false;
    ++pos_;
    if (pos_ == end_ || !is_digit(*pos_)) miss();
    while (pos_ != end_ && is_digit(*pos_)) ++pos_;
  }
  if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ != end_ && (*pos_ == '+' || *pos_ == '-')) ++pos_;
    if (pos_ == end_ || !is_digit(*pos_)) miss();
    while (pos_ != end_ && is_digit(*pos_)) ++pos_;
  }
  Number n{};
  if (integral) {
    // As the tree reader: an integer that does not fit 64 bits becomes a floating-point number.
    if (negative) {
      auto [end, ec] = std::from_chars(start, pos_, n.i);
      if (ec == std::errc() && end == pos_) {
        n.type = Number::Type::signed_integer;
        return n;
      }
    } else {
      auto [end, ec] = std::from_chars(start, pos_, n.u);
      if (ec == std::errc() && end == pos_) {
        n.type = Number::Type::unsigned_integer;
        return n;
      }
    }
  }
  auto [end, ec] = std::from_chars(start, pos_, n.d);
  if (ec == std::errc::result_out_of_range && end == pos_ && below_smallest_double(start, pos_)) {
    // The tree reader takes a number too small for a double as zero (of its sign); one too large it refuses.
    n.d = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != pos_) {
    miss();
  }
  n.type = Number::Type::floating;
  return n;
}

// One UTF-8 sequence starting at pos_ (a byte of 0x80 or more), checked as the
// tree reader checks it: no overlong forms, no surrogates, nothing past U+10FFFF.
void JsonCursor::check_utf8_sequence() {
  auto byte = [&](std::ptrdiff_t i) -> unsigned {
    return pos_ + i < end_ ? static_cast<unsigned char>(pos_[i]) : 0u;
  };
  auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  unsigned b0 = byte(0);
  if (in(b0, 0xC2, 0xDF)) {
    if (!in(byte(1), 0x80, 0xBF)) miss();
    pos_ += 2;
  } else if (b0 == 0xE0) {
    if (!in(byte(1), 0xA0, 0xBF) || !in(byte(2), 0x80, 0xBF)) miss();
    pos_ += 3;
  } else if (in(b0, 0xE1, 0xEC) || in(b0, 0xEE, 0xEF)) {
    if (!in(byte(1), 0x80, 0xBF) || !in(byte(2), 0x80, 0xBF)) miss();
    pos_ += 3;
  } else if (b0 == 0xED) {
    if (!in(byte(1), 0x80, 0x9F) || !in(byte(2), 0x80, 0xBF)) miss();
    pos_ += 3;
  } else if (b0 == 0xF0) {
    if (!in(byte(1), 0x90, 0xBF) || !in(byte(2), 0x80, 0xBF) || !in(byte(3), 0x80, 0xBF)) miss();
    pos_ += 4;
  } else if (in(b0, 0xF1, 0xF3)) {
    if (!in(byte(1), 0x80, 0xBF) || !in(byte(2), 0x80, 0xBF) || !in(byte(3), 0x80, 0xBF)) miss();
    pos_ += 4;
  } else if (b0 == 0xF4) {
    if (!in(byte(1), 0x80, 0x8F) || !in(byte(2), 0x80, 0xBF) || !in(byte(3), 0x80, 0xBF)) miss();
    pos_ += 4;
  } else {
    miss();
  }
}

// After a backslash: one escape, appended to `out` decoded.
void JsonCursor::decode_escape(std::string& out) {
  ++pos_;  // the backslash
  if (pos_ == end_) miss();
  char c = *pos_++;
  switch (c) {
    case '"': out += '"'; return;
    case '\\': out += '\\'; return;
    case '/': out += '/'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'n': out += '\n'; return;
    case 'r': out += '\r'; return;
    case 't': out += '\t'; return;
    case 'u': break;
    default: miss();
  }
  auto four_hex = [&]() -> std::uint32_t {
    if (end_ - pos_ < 4) miss();
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex_value(pos_[i]);
      if (h < 0) miss();
      v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    pos_ += 4;
    return v;
  };
  std::uint32_t cp = four_hex();
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A high surrogate must be followed by an escaped low one.
    if (end_ - pos_ < 2 || pos_[0] != '\\' || pos_[1] != 'u') miss();
    pos_ += 2;
    std::uint32_t low = four_hex();
    if (low < 0xDC00 || low > 0xDFFF) miss();
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    miss();
  }
  append_utf8(out, cp);
}

std::string_view JsonCursor::string(std::string& scratch) {
  skip_space();
  if (pos_ == end_ || *pos_ != '"') miss();
  ++pos_;
  const char* start = pos_;
  // Plain text and valid UTF-8 are taken as they stand; only an escape needs a copy.
  for (;;) {
    pos_ = scan::json_string_stop(pos_, end_);
    if (pos_ == end_) break;
    auto c = static_cast<unsigned char>(*pos_);
    if (c == '"') {
      std::string_view out(start, static_cast<std::size_t>(pos_ - start));
      ++pos_;
      return out;
    }
    if (c == '\\') return string_rest(start, scratch);
    if (c < 0x20) miss();
    check_utf8_sequence();
  }
  miss();
}

std::string_view JsonCursor::string_rest(const char* start, std::string& out) {
  out.assign(start, pos_);
  while (pos_ != end_) {
    auto c = static_cast<unsigned char>(*pos_);
    if (c == '"') {
      ++pos_;
      return out;
    }
    if (c == '\\') {
      decode_escape(out);
    } else if (c < 0x20) {
      miss();
    } else if (c >= 0x80) {
      const char* at = pos_;
      check_utf8_sequence();
      out.append(at, pos_);
    } else {
      // A run of plain text at once.
      const char* run = pos_;
      pos_ = scan::json_string_stop(pos_, end_);
      out.append(run, pos_);
    }
  }
  miss();
}

void JsonCursor::string_into(std::string& out) {
  std::string_view s = string(out);
  if (s.data() != out.data()) out.assign(s);
}

void JsonCursor::push(bool object) {
  // Copying, writing and freeing a tree recurse into it, so the tree reader
  // refuses deeper nesting; so does this reader, so both accept the same text.
  if (depth_ >= kMaxJsonDepth) miss();
  if (frames_.size() <= depth_) frames_.emplace_back();
  Frame& f = frames_[depth_++];
  f.first = true;
  f.object = object;
  f.keys.clear();
  f.index.clear();
}

void JsonCursor::begin_array() {
  expect('[');
  push(false);
}

bool JsonCursor::next_item() {
  skip_space();
  if (pos_ == end_) miss();
  Frame& f = frames_[depth_ - 1];
  if (*pos_ == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  if (f.first) {
    f.first = false;
    return true;
  }
  if (*pos_ != ',') miss();
  ++pos_;
  return true;
}

void JsonCursor::begin_object() {
  expect('{');
  push(true);
}

bool JsonCursor::next_key(std::string_view& key) {
  skip_space();
  if (pos_ == end_) miss();
  Frame& f = frames_[depth_ - 1];
  if (*pos_ == '}') {
    ++pos_;
    --depth_;
    return false;
  }
  if (f.first) {
    f.first = false;
  } else {
    if (*pos_ != ',') miss();
    ++pos_;
  }
  key = string(key_scratch_);
  if (keys_ == JsonKeys::strict) {
    if (key.data() == key_scratch_.data()) key = escaped_keys_.emplace_back(key_scratch_);
    check_key(key);
  }
  expect(':');
  return true;
}

void JsonCursor::check_key(std::string_view key) {
  Frame& f = frames_[depth_ - 1];
  bool taken = false;
  if (f.keys.size() < kIndexedKeysFrom) {
    for (auto k : f.keys)
      if (k == key) {
        taken = true;
        break;
      }
    f.keys.push_back(key);
    return taken ? miss() : void();
  }
  if (f.index.empty()) f.index.insert(f.keys.begin(), f.keys.end());
  if (!f.index.insert(key).second) miss();
}

void JsonCursor::skip() {
  switch (peek()) {
    case Kind::null: null(); return;
    case Kind::boolean: boolean(); return;
    case Kind::number: number(); return;
    case Kind::string: {
      std::string scratch;
      string(scratch);
      return;
    }
    case Kind::array:
      begin_array();
      while (next_item()) skip();
      return;
    case Kind::object: {
      begin_object();
      std::string_view key;
      while (next_key(key)) skip();
      return;
    }
  }
}

Json JsonCursor::tree() {
  switch (peek()) {
    case Kind::null: null(); return Json();
    case Kind::boolean: return Json(boolean());
    case Kind::number: {
      Number n = number();
      switch (n.type) {
        case Number::Type::unsigned_integer: return Json(n.u);
        case Number::Type::signed_integer: return Json(n.i);
        case Number::Type::floating: return Json(n.d);
      }
      miss();
    }
    case Kind::string: {
      std::string s;
      string_into(s);
      return Json(std::move(s));
    }
    case Kind::array: {
      Json out = Json::array();
      auto& items = *out.get_ptr<Json::array_t*>();
      begin_array();
      while (next_item()) items.push_back(tree());
      return out;
    }
    case Kind::object: {
      Json out = Json::object();
      auto& members = *out.get_ptr<Json::object_t*>();
      begin_object();
      std::string_view key;
      while (next_key(key)) {
        if (keys_ == JsonKeys::strict) {
          // Checked new by next_key, so appended without a search.
          members.emplace_back(std::string(key), nullptr);
          members.back().second = tree();
        } else {
          // The last of a key given twice wins, in the place of the first.
          Json& slot = out[std::string(key)];
          slot = tree();
        }
      }
      return out;
    }
  }
  miss();
}

void JsonCursor::finish() {
  skip_space();
  // The tree reader takes a NUL byte where a token could start as the end of
  // the text, so what follows one after the document is not read.
  if (pos_ != end_ && *pos_ != '\0') miss();
}

}  // namespace util
