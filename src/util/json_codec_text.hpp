#pragma once
// Records read straight from JSON text and written straight to it, without a
// value tree in between, by the same descriptions the tree codec uses:
//
//   auto list = json_codec::read_text<std::vector<ContainerSummary>>(body, util::JsonKeys::keep_last);
//   std::string text = json_codec::to_text(list);
//
// read_text gives what from_json gives for the tree of the same text, and
// fails as parse + from_json fail, with their messages: when the direct
// reading gives up anywhere, the text is read again through the tree, so a
// failure costs a second reading and says what the tree reader says. A parse
// failure is a util::JsonSyntaxError (a JsonError), a value that does not fit
// a plain JsonError. to_text writes exactly what dump_json(to_json(v)) writes.
//
// Types with a codec of their own (Codec<T> specialised), unions, merged
// records, enumerations and tuples are read and written through a small tree
// of their own value only. A codec of its own may read straight from text too,
// with `static void read_from(util::JsonCursor&, T&)`, throwing
// JsonCursor::Miss where its tree reading would fail. Included by util/json_codec.hpp; include that header.
#include "util/json_cursor.hpp"
#include "util/json_text_writer.hpp"

namespace json_codec {

namespace text {

using util::JsonCursor;

template <class T>
void read(JsonCursor& in, T& out);
template <class T>
void write(std::string& out, const T& v);

namespace detail {
template <class T>
constexpr bool is_vector_v = false;
template <class T>
constexpr bool is_vector_v<std::vector<T>> = true;
template <class T>
constexpr bool is_text_map_v = false;
template <class T>
constexpr bool is_text_map_v<std::map<std::string, T>> = true;
template <class T>
constexpr bool is_defaulted_v = false;
template <class T>
constexpr bool is_defaulted_v<Defaulted<T>> = true;

// The integer rules of Codec<I>: a fraction or an exponent, or a value out of
// the target's range, is refused.
template <class I>
I integer(const JsonCursor::Number& n) {
  using N = JsonCursor::Number::Type;
  if (n.type == N::unsigned_integer) {
    if (n.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) throw JsonCursor::Miss{};
    return static_cast<I>(n.u);
  }
  if (n.type == N::signed_integer) {
    if constexpr (std::is_unsigned_v<I>) {
      if (n.i < 0) throw JsonCursor::Miss{};
    } else {
      if (n.i < static_cast<std::int64_t>(std::numeric_limits<I>::min())) throw JsonCursor::Miss{};
    }
    return static_cast<I>(n.i);
  }
  throw JsonCursor::Miss{};
}

template <class F>
F floating(const JsonCursor::Number& n) {
  using N = JsonCursor::Number::Type;
  // As the tree: an integer is taken as a double first.
  if (n.type == N::unsigned_integer) return static_cast<F>(static_cast<double>(n.u));
  if (n.type == N::signed_integer) return static_cast<F>(static_cast<double>(n.i));
  return static_cast<F>(n.d);
}

template <Record T>
void read_record(JsonCursor& in, T& out) {
  const auto fields = json_record_fields(Tag<T>{});
  constexpr std::size_t n = std::tuple_size_v<decltype(fields)>;
  std::array<bool, n> seen{};
  in.begin_object();
  std::string_view key;
  while (in.next_key(key)) {
    bool matched = false;
    ::json_codec::detail::for_each_field(fields, [&](auto i, const auto& f) {
      if (matched || f.name != key) return;
      matched = true;
      seen[i] = true;
      using M = std::remove_cvref_t<decltype(out.*(f.member))>;
      // A fresh value, as the tree reader makes: a member's own initialiser is not kept.
      M value{};
      read(in, value);
      out.*(f.member) = std::move(value);
    });
    if (!matched) in.skip();
  }
  ::json_codec::detail::for_each_field(fields, [&](auto i, const auto& f) {
    using M = std::remove_cvref_t<decltype(out.*(f.member))>;
    if (!seen[i] && !::json_codec::detail::may_be_missing_v<M>) throw JsonCursor::Miss{};
  });
}

template <Record T>
void write_record(std::string& out, const T& v) {
  out += '{';
  bool first = true;
  ::json_codec::detail::for_each_field(json_record_fields(Tag<T>{}), [&](auto, const auto& f) {
    using M = std::remove_cvref_t<decltype(v.*(f.member))>;
    if constexpr (SkipsAbsent<T> && ::json_codec::detail::is_optional_v<M>) {
      if (!(v.*(f.member))) return;
    }
    if (!first) out += ',';
    first = false;
    util::json_text::write_string(out, f.name);
    out += ':';
    write(out, v.*(f.member));
  });
  out += '}';
}
}  // namespace detail

template <class T>
void read(JsonCursor& in, T& out) {
  using K = JsonCursor::Kind;
  if constexpr (std::is_same_v<T, Json>) {
    out = in.tree();
  } else if constexpr (std::is_same_v<T, std::string>) {
    in.string_into(out);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (in.peek() != K::boolean) throw JsonCursor::Miss{};
    out = in.boolean();
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
    if (in.peek() != K::number) throw JsonCursor::Miss{};
    out = detail::integer<T>(in.number());
  } else if constexpr (std::is_floating_point_v<T>) {
    if (in.peek() != K::number) throw JsonCursor::Miss{};
    out = detail::floating<T>(in.number());
  } else if constexpr (::json_codec::detail::is_optional_v<T>) {
    if (in.peek() == K::null) {
      in.null();
      out.reset();
    } else {
      read(in, out.emplace());
    }
  } else if constexpr (detail::is_defaulted_v<T>) {
    decltype(T::value) value{};
    read(in, value);
    out.value = std::move(value);
  } else if constexpr (::json_codec::is_written_v<T>) {
    typename T::Of value{};
    read(in, value);
    out.text.clear();
    write(out.text, value);
  } else if constexpr (detail::is_vector_v<T>) {
    if (in.peek() != K::array) throw JsonCursor::Miss{};
    in.begin_array();
    while (in.next_item()) read(in, out.emplace_back());
  } else if constexpr (detail::is_text_map_v<T>) {
    if (in.peek() != K::object) throw JsonCursor::Miss{};
    in.begin_object();
    std::string_view key;
    while (in.next_key(key)) {
      std::string name(key);
      typename T::mapped_type value{};
      read(in, value);
      // A key given twice keeps its last value, as in the tree.
      out.insert_or_assign(std::move(name), std::move(value));
    }
  } else if constexpr (requires(JsonCursor& c, T& t) { Codec<T>::read_from(c, t); }) {
    // A record, or a codec of its own that also reads straight from text.
    Codec<T>::read_from(in, out);
  } else {
    out = Codec<T>::read(in.tree());
  }
}

template <class T>
void write(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, Json>) {
    out += util::dump_json(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    util::json_text::write_string(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
    util::json_text::write_integer(out, v);
  } else if constexpr (std::is_floating_point_v<T>) {
    util::json_text::write_double(out, static_cast<double>(v));
  } else if constexpr (::json_codec::detail::is_optional_v<T>) {
    if (v)
      write(out, *v);
    else
      out += "null";
  } else if constexpr (detail::is_defaulted_v<T>) {
    write(out, v.value);
  } else if constexpr (::json_codec::is_written_v<T>) {
    out += v.text;
  } else if constexpr (detail::is_vector_v<T>) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      write(out, v[i]);
    }
    out += ']';
  } else if constexpr (detail::is_text_map_v<T>) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : v) {
      if (!first) out += ',';
      first = false;
      util::json_text::write_string(out, key);
      out += ':';
      write(out, item);
    }
    out += '}';
  } else if constexpr (Record<T>) {
    Codec<T>::write_to(out, v);
  } else {
    out += util::dump_json(Codec<T>::write(v));
  }
}

}  // namespace text

template <Record T>
void Codec<T>::read_from(util::JsonCursor& in, T& out) {
  if (in.peek() == util::JsonCursor::Kind::object)
    text::detail::read_record(in, out);
  else
    out = read(in.tree());  // the array form, or a failure with its message
}

template <Record T>
void Codec<T>::write_to(std::string& out, const T& v) {
  text::detail::write_record(out, v);
}

template <class T>
T read_text(std::string_view text, util::JsonKeys keys) {
  try {
    util::JsonCursor in(text, keys);
    T out{};
    text::read(in, out);
    in.finish();
    return out;
  } catch (const util::JsonCursor::Miss&) {
  } catch (const util::JsonError&) {
    // A codec of its own refused its part: the whole text is read again for the message.
  } catch (const nlohmann::json::exception&) {
    // The same, from a codec that asked its tree for a value of another kind.
  }
  Json tree;
  try {
    tree = keys == util::JsonKeys::strict ? util::parse_json(text) : util::parse_json_keeping_last(text);
  } catch (const util::JsonError& e) {
    throw util::JsonSyntaxError(e.what());
  }
  return from_json<T>(tree);
}

template <class T>
void write_text(std::string& out, const T& value) {
  text::write(out, value);
}

template <class T>
std::string to_text(const T& value) {
  std::string out;
  text::write(out, value);
  return out;
}

}  // namespace json_codec
