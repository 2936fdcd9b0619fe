#pragma once
// A pull reader over JSON text, for decoding straight into typed records
// without building a value tree first (json_codec::read_text). It accepts
// exactly the documents util::parse_json (or parse_json_keeping_last) accepts
// and reads the same values from them (a byte-order mark at the start is
// skipped, a number too small for a double is zero, a NUL byte after the
// document ends the text, as there); where the tree
// reader fails (a syntax error, a key given twice when keys are strict, a
// number too large for a double, nesting past kMaxJsonDepth) it throws
// JsonCursor::Miss at that same place, and the caller reads the text again
// through the tree reader, whose diagnostics are the ones callers see.
#include "util/json.hpp"
#include "util/json_reader.hpp"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace util {

enum class JsonKeys {
  strict,     // a key given twice is refused (parse_json)
  keep_last,  // the last of a key given twice wins (parse_json_keeping_last)
};

class JsonCursor {
 public:
  // Thrown where the reader gives up; carries nothing, the tree reader says why.
  struct Miss {};

  enum class Kind { null, boolean, number, string, array, object };

  struct Number {
    enum class Type { unsigned_integer, signed_integer, floating } type;
    std::uint64_t u = 0;  // unsigned_integer
    std::int64_t i = 0;   // signed_integer (written with a minus sign)
    double d = 0;         // floating
  };

  JsonCursor(std::string_view text, JsonKeys keys);

  JsonKeys keys() const { return keys_; }

  // A place between values (where a value is about to be read) to come back
  // to, so a reader that gave up on one value can read it again another way.
  struct Mark {
    const char* pos;
    std::size_t depth;
  };
  Mark mark() const { return {pos_, depth_}; }
  void rewind(const Mark& m) {
    pos_ = m.pos;
    depth_ = m.depth;
  }

  // The kind of the next value (white space skipped).
  Kind peek();

  void null();
  bool boolean();
  Number number();
  // The next string value, decoded; a view of the text itself when it has no
  // escapes, else of `scratch`.
  std::string_view string(std::string& scratch);
  void string_into(std::string& out);

  // Arrays: begin_array(), then next_item() before each item until it says false.
  void begin_array();
  bool next_item();
  // Objects: begin_object(), then next_key(key) before each value until false.
  // The key's view lasts until the next read from the cursor.
  void begin_object();
  bool next_key(std::string_view& key);

  // Skips the next value whole (still checked as the tree reader checks it).
  void skip();
  // Reads the next value as a tree, as the tree reader would build it.
  Json tree();
  // Only white space may follow the document (up to a NUL byte, if any).
  void finish();

 private:
  struct Frame {
    bool first = true;
    bool object = false;
    std::vector<std::string_view> keys;             // strict keys only
    std::unordered_set<std::string_view> index;     // the same, once the object is large
  };

  [[noreturn]] static void miss() { throw Miss{}; }
  void skip_space() {
    while (pos_ < end_ && (*pos_ == ' ' || *pos_ == '\n' || *pos_ == '\r' || *pos_ == '\t')) ++pos_;
  }
  void expect(char c) {
    skip_space();
    if (pos_ == end_ || *pos_ != c) miss();
    ++pos_;
  }
  void literal(std::string_view word);
  void push(bool object);
  void check_key(std::string_view key);
  // Reads a string after its opening quote into `out` from where the first
  // escape or non-ASCII byte is; returns the decoded text.
  std::string_view string_rest(const char* start, std::string& out);
  void decode_escape(std::string& out);
  void check_utf8_sequence();

  const char* pos_;
  const char* end_;
  JsonKeys keys_;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  std::string key_scratch_;
  std::deque<std::string> escaped_keys_;  // strict keys decoded from escapes, kept while their object is read
};

}  // namespace util
