/*
 * Converts C++ values to and from Json trees through specialisations of Codec, chosen at compile
 * time by type. Containers, records and unions hand each part to the Codec of its own type, so a
 * whole structure is read or written by recursion. Records, enumerations and unions take their
 * names from the tables that the description macros define next to the type. Reading throws at the
 * first mismatch, so a caller gets either a complete value or an exception.
 */
#pragma once
// The built-in codecs behind util/json_codec.hpp. Include that header, not this one.
#include <fmt/format.h>

namespace json_codec {

// --- scalars ----------------------------------------------------------------------

template <>
struct Codec<Json> {
  // Passes the value through unchecked, null included, so a Json field in a record accepts
  // anything as long as its key is present.
  static Json read(const Json& v) { return v; }
  static Json write(const Json& v) { return v; }
};

template <>
struct Codec<std::string> {
  static std::string read(const Json& v) {
    if (!v.is_string()) throw json_diag::invalid_type(v, json_diag::a_string);
    return v.get_ref<const std::string&>();
  }
  static Json write(const std::string& v) { return v; }
};

// Only true and false are accepted; 0, 1 and "true" are of the wrong type.
template <>
struct Codec<bool> {
  static bool read(const Json& v) {
    if (!v.is_boolean()) throw json_diag::invalid_type(v, json_diag::a_boolean);
    return v.get<bool>();
  }
  static Json write(bool v) { return v; }
};

// The name used in error texts, from width and sign: std::uint16_t gives "u16". Going by size
// makes distinct types of equal width, such as long and long long on 64-bit Linux, share one name.
template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

// Integers: a number with a fraction or an exponent is of the wrong type, one
// outside the target's range is an invalid value (so unsigned refuses -1).
template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>> {
  static I read(const Json& v) {
    constexpr std::string_view name = integer_name<I>();
    // Must come before the is_number_integer test, which is also true for unsigned values: one
    // above the int64 maximum would change its value if fetched as int64. For a u16, 70000 > 65535
    // is refused here.
    if (v.is_number_unsigned()) {
      auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) throw json_diag::invalid_value(v, name);
      return static_cast<I>(n);
    }
    if (v.is_number_integer()) {
      auto n = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<I>) {
        // The sign is tested before the cast. As a uint64, -1 becomes 18446744073709551615, which
        // equals the u64 maximum and would pass the range test alone.
        if (n < 0 || static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
          throw json_diag::invalid_value(v, name);
      } else {
        if (n < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
            n > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
          throw json_diag::invalid_value(v, name);
      }
      return static_cast<I>(n);
    }
    throw json_diag::invalid_type(v, name);
  }
  static Json write(I v) { return v; }
};

template <class F>
struct Codec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  // Whole numbers are accepted too. All go through double, so integers beyond 2^53 may be rounded:
  // 9007199254740993 reads as 9007199254740992.
  static F read(const Json& v) {
    if (!v.is_number()) throw json_diag::invalid_type(v, sizeof(F) == 4 ? "f32" : "f64");
    return static_cast<F>(v.get<double>());
  }
  static Json write(F v) { return static_cast<double>(v); }  // NaN and infinities are written as null
};

// --- containers -------------------------------------------------------------------

namespace detail {
template <class M>
constexpr bool is_optional_v = false;
template <class M>
constexpr bool is_optional_v<std::optional<M>> = true;
}  // namespace detail

template <class T>
struct Codec<std::optional<T>> {
  // Null is taken here and never reaches T's reader. A missing key does not get this far; the
  // record reader leaves the member empty.
  static std::optional<T> read(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return Codec<T>::read(v);
  }
  static Json write(const std::optional<T>& v) { return v ? Codec<T>::write(*v) : Json(nullptr); }
};

// Null reaches T's reader, which names what it expected instead.
template <class T>
struct Codec<Defaulted<T>> {
  static_assert(!detail::is_optional_v<T>, "an optional field is already allowed to be missing");
  // Called only when the key was given. The default for a missing key comes from the record's own
  // initialiser, which the record reader leaves untouched.
  static Defaulted<T> read(const Json& v) { return Defaulted<T>(Codec<T>::read(v)); }
  static Json write(const Defaulted<T>& v) { return Codec<T>::write(v.value); }
};

template <class T>
struct Codec<Written<T>> {
  // Reading through T and writing it back both checks the input and normalises it: for a record,
  // unknown keys vanish and the fields take their declared order. The result is a single piece,
  // with `earlier` empty.
  static Written<T> read(const Json& v) { return {util::dump_json(Codec<T>::write(Codec<T>::read(v)))}; }
  // The pieces are joined first because one piece need not be valid JSON by itself. Text that does
  // not parse, or that repeats a key, throws here.
  static Json write(const Written<T>& v) { return util::parse_json(v.whole()); }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::vector<T> read(const Json& v) {
    if (!v.is_array()) throw json_diag::invalid_type(v, json_diag::a_sequence);
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) out.push_back(Codec<T>::read(item));
    return out;
  }
  static Json write(const std::vector<T>& v) {
    // Starting from an array rather than a default Json makes an empty vector come out as [] and
    // not null.
    Json out = Json::array();
    for (const auto& item : v) out.push_back(Codec<T>::write(item));
    return out;
  }
};

template <class T>
struct Codec<std::map<std::string, T>> {
  static std::map<std::string, T> read(const Json& v) {
    if (!v.is_object()) throw json_diag::invalid_type(v, json_diag::a_map);
    std::map<std::string, T> out;
    // The std::map orders entries by key, so the input's member order is lost, and a later write
    // gives key order.
    for (auto it = v.begin(); it != v.end(); ++it) out.emplace(it.key(), Codec<T>::read(it.value()));
    return out;
  }
  static Json write(const std::map<std::string, T>& v) {
    Json out = Json::object();
    for (const auto& [k, item] : v) out[k] = Codec<T>::write(item);
    return out;
  }
};

template <class... Ts>
struct Codec<std::tuple<Ts...>> {
  static std::tuple<Ts...> read(const Json& v) {
    constexpr std::size_t n = sizeof...(Ts);
    if (!v.is_array()) throw json_diag::invalid_type(v, json_diag::tuple_of(n));
    // Both length checks come before the elements are read, since v[I] on a const Json does not
    // check its bounds. For a pair, three elements and one element fail with different
    // expectations.
    if (v.size() > n) throw json_diag::invalid_length(v.size(), json_diag::fewer_elements);
    if (v.size() < n) throw json_diag::invalid_length(v.size(), json_diag::tuple_of(n));
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      // The braces guarantee evaluation from left to right, so the first bad element is the one
      // reported.
      return std::tuple<Ts...>{Codec<Ts>::read(v[I])...};
    }(std::index_sequence_for<Ts...>{});
  }
  static Json write(const std::tuple<Ts...>& v) {
    Json out = Json::array();
    std::apply([&](const auto&... item) { (out.push_back(Codec<std::decay_t<decltype(item)>>::write(item)), ...); },
               v);
    return out;
  }
};

// --- records ----------------------------------------------------------------------

namespace detail {
// Fields a record may be read without.
template <class M>
constexpr bool may_be_missing_v = is_optional_v<M>;
template <class M>
constexpr bool may_be_missing_v<Defaulted<M>> = true;

// Calls f(index, field) for each field in declared order. Fields differ in type, so f is a generic
// lambda compiled once per field, and the index is an integral_constant that converts to a number.
// A return inside f ends the work for that field only; stopping the whole walk takes an exception.
template <class Tuple, class F>
void for_each_field(const Tuple& fields, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::integral_constant<std::size_t, I>{}, std::get<I>(fields)), ...);
  }(std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}
}  // namespace detail

struct Shape;
class TypeCatalog;

// The members are defined outside the class, so they are not inline: a
// record declared with TW_JSON_EXTERN is then read and written, from trees and
// text alike, and described by the one copy its TW_JSON_INSTANTIATE builds,
// not compiled again in every file using it.
template <Record T>
struct Codec<T> {
  static T read(const Json& v);
  static Json write(const T& v);
  // Straight from and to text (util/json_codec_text.hpp).
  static void read_from(util::JsonCursor& in, T& out);
  static void write_to(std::string& out, const T& v);
  // What it reads and writes (util/json_codec_shape.hpp).
  static Shape describe(TypeCatalog& catalog);
};

// Starts from a value-initialised T and overwrites the members it finds, so fields not given keep
// their initialisers. Bad values are reported in input order, and missing fields only after all
// members were read: for TcpForwardData, {"runtimePreference":"x"} fails on the unknown variant,
// not on the missing host.
template <Record T>
T Codec<T>::read(const Json& v) {
  const auto fields = json_record_fields(Tag<T>{});
  constexpr std::size_t n = std::tuple_size_v<decltype(fields)>;
  const std::string_view type_name = json_type_name(Tag<T>{});
  T out{};
  if (v.is_object()) {
    std::array<bool, n> seen{};
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      detail::for_each_field(fields, [&](auto i, const auto& f) {
        if (f.name != key) return;
        // Marked by presence, not by value: a key given as null counts as seen, and the member's
        // own codec decides whether null is allowed.
        seen[i] = true;
        using M = std::remove_cvref_t<decltype(out.*(f.member))>;
        out.*(f.member) = Codec<M>::read(it.value());
      });
    }
    detail::for_each_field(fields, [&](auto i, const auto& f) {
      using M = std::remove_cvref_t<decltype(out.*(f.member))>;
      if (!seen[i] && !detail::may_be_missing_v<M>) throw json_diag::missing_field(f.name);
    });
    return out;
  }
  if (v.is_array()) {
    detail::for_each_field(fields, [&](auto i, const auto& f) {
      // In the array form no field may be left out, not even an optional one; it has to be given
      // as null. With two fields and ["h"], i is 1 at the failure, which is also the number of
      // elements found.
      if (i >= v.size()) throw json_diag::invalid_length(i, json_diag::record_of(type_name, n));
      using M = std::remove_cvref_t<decltype(out.*(f.member))>;
      out.*(f.member) = Codec<M>::read(v[i]);
    });
    // Checked after the fields, so a bad element is reported before surplus ones. Tuples do it the
    // other way round.
    if (v.size() > n) throw json_diag::invalid_length(v.size(), json_diag::fewer_elements);
    return out;
  }
  throw json_diag::invalid_type(v, json_diag::record(type_name));
}

template <Record T>
Json Codec<T>::write(const T& v) {
  // Has to be an object from the start: get_ptr below returns null for any other kind of value,
  // and a record with every field left out must still give {}.
  Json out = Json::object();
  detail::for_each_field(json_record_fields(Tag<T>{}), [&](auto, const auto& f) {
    using M = std::remove_cvref_t<decltype(v.*(f.member))>;
    // Tested at compile time so that `!` is applied to optionals only; on a plain integer field it
    // would drop a 0.
    if constexpr (SkipsAbsent<T> && detail::is_optional_v<M>) {
      if (!(v.*(f.member))) return;
    }
    // Declared names are distinct, so each is appended without a search.
    out.get_ptr<Json::object_t*>()->emplace_back(std::string(f.name), Codec<M>::write(v.*(f.member)));
  });
  return out;
}

// --- enumerations of text variants -------------------------------------------------

template <Enumeration E>
struct Codec<E> {
  static E read(const Json& v) {
    if (v.is_string()) return by_name(v.get_ref<const std::string&>());
    if (v.is_object()) {
      if (v.size() != 1) throw json_diag::invalid_value_text("map", json_diag::single_key_map);
      auto it = v.begin();
      // The name is looked up before the value is checked, so {"nope": 1} reports the unknown
      // variant rather than the stray data.
      E e = by_name(it.key());
      if (!it.value().is_null()) throw json_diag::invalid_type(it.value(), json_diag::unit_variant);
      return e;
    }
    throw json_diag::invalid_type(v, json_diag::enumeration(json_type_name(Tag<E>{})));
  }
  // An enum can hold a number that none of its listed names stands for, for instance after a cast;
  // such a value throws instead of producing made-up text.
  static Json write(E e) {
    for (const auto& entry : json_enum_names(Tag<E>{}))
      if (entry.value == e) return std::string(entry.name);
    throw JsonError(fmt::format("value {} of enum {} has no name", static_cast<long long>(e),
                                json_type_name(Tag<E>{})));
  }

 private:
  static E by_name(std::string_view name) {
    const auto entries = json_enum_names(Tag<E>{});
    for (const auto& entry : entries)
      if (entry.name == name) return entry.value;
    // The list of accepted names is collected only on failure, for the message.
    std::array<std::string_view, std::tuple_size_v<decltype(entries)>> names{};
    for (std::size_t i = 0; i < entries.size(); ++i) names[i] = entries[i].name;
    throw json_diag::unknown_variant(name, names);
  }
};

// --- tagged unions --------------------------------------------------------------------

namespace detail {
// Used only inside decltype, so it needs no body. Overload resolution converts a type derived from
// std::variant to that base and so deduces the alternatives, which std::variant_size and
// std::variant_alternative do not do for a derived type.
template <class... A>
std::variant<A...> variant_base(const std::variant<A...>&);
template <class U>
using variant_of = decltype(variant_base(std::declval<const U&>()));
}  // namespace detail

template <Union U>
struct Codec<U> {
  using Base = detail::variant_of<U>;
  static constexpr std::size_t count = std::variant_size_v<Base>;

  // The names are matched to the alternatives by position, so reordering either list alone changes
  // what a name means in JSON. The assertion catches a differing count, not a differing order.
  static U read(const Json& v) {
    const auto info = json_union_info(Tag<U>{});
    static_assert(info.names.size() == count, "one name per alternative");
    switch (info.tagging.style) {
      case Tagging::Style::external: return read_external(v, info);
      case Tagging::Style::adjacent: return read_adjacent(v, info);
      case Tagging::Style::internal: return read_internal(v, info);
    }
    throw JsonError("unknown tagging");
  }

  static Json write(const U& u) {
    const auto info = json_union_info(Tag<U>{});
    const Base& base = u;
    return std::visit(
        [&](const auto& alt) -> Json {
          using A = std::decay_t<decltype(alt)>;
          const std::string name(info.names[base.index()]);
          const Tagging& t = info.tagging;
          // A variant without data is the bare name when external, and otherwise an object holding
          // just the tag; the adjacent form writes no content key at all.
          if constexpr (is_unit_v<A>) {
            if (t.style == Tagging::Style::external) return name;
            return Json{{std::string(t.tag), name}};
          } else {
            Json content = Codec<A>::write(alt);
            if (t.style == Tagging::Style::external) return Json{{name, std::move(content)}};
            if (t.style == Tagging::Style::adjacent)
              return Json{{std::string(t.tag), name}, {std::string(t.content), std::move(content)}};
            // The tag goes in first and the record's fields follow in their order. A record used
            // here must not have a field named like the tag, because the assignment below would
            // replace the tag's value.
            Json out{{std::string(t.tag), name}};
            if (!content.is_object()) throw JsonError("an internally tagged variant must hold a record");
            for (auto it = content.begin(); it != content.end(); ++it) out[it.key()] = std::move(it.value());
            return out;
          }
        },
        base);
  }

 private:
  template <class Info>
  static std::size_t index_of(const Info& info, std::string_view name) {
    for (std::size_t i = 0; i < count; ++i)
      if (info.names[i] == name) return i;
    throw json_diag::unknown_variant(name, info.names);
  }

  // Builds alternative `index` from its content; `content` is null when the
  // input gave none.
  static U build(std::size_t index, const Json* content, std::string_view missing_name) {
    // Turns the run-time index into a compile-time one. The fold tries I = 0, 1, 2, ... and stops
    // at the match: for "tcp" in ForwardType the index is 2, so make<2> runs and make<3> does not.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      // An optional lets U have no default constructor. It is filled whenever index is below
      // count, which holds because callers take the index from index_of; any other value would
      // dereference an empty optional.
      std::optional<U> out;
      (void)((I == index ? (out.emplace(make<I>(content, missing_name)), true) : false) || ...);
      return std::move(*out);
    }(std::make_index_sequence<count>{});
  }
  template <std::size_t I>
  static U make(const Json* content, std::string_view missing_name) {
    using A = std::variant_alternative_t<I, Base>;
    if constexpr (is_unit_v<A>) {
      // Data for a variant without data is refused, but an explicit null counts as none, so
      // {"name": null} and "name" read alike.
      if (content && !content->is_null()) throw json_diag::invalid_type(*content, json_diag::unit_variant);
      return U(std::in_place_index<I>);
    } else {
      if (!content) throw json_diag::missing_field(missing_name);
      if constexpr (requires { A::json_struct_variant; }) {
        // A variant whose fields are its own, not a record's: only an object holds them.
        if (!content->is_object())
          throw json_diag::invalid_type(*content, json_diag::struct_variant(A::json_struct_variant));
      }
      // Constructing by index rather than by type keeps alternatives apart even when two of them
      // have the same type.
      return U(std::in_place_index<I>, Codec<A>::read(*content));
    }
  }
  template <std::size_t I>
  static bool is_unit_at() {
    return is_unit_v<std::variant_alternative_t<I, Base>>;
  }
  // Answers for a run-time index what is_unit_at knows at compile time, with the same kind of fold
  // as build.
  static bool is_unit(std::size_t index) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ((I == index && is_unit_at<I>()) || ...);
    }(std::make_index_sequence<count>{});
  }

  template <class Info>
  static U read_external(const Json& v, const Info& info) {
    if (v.is_string()) {
      std::size_t i = index_of(info, v.get_ref<const std::string&>());
      // A bare string can only name a variant without data. One that carries data is refused here
      // with a type error, before build could report a missing field.
      if (!is_unit(i)) throw json_diag::invalid_type_text(json_diag::unit_variant, json_diag::newtype_variant);
      return build(i, nullptr, {});
    }
    if (v.is_object()) {
      if (v.size() != 1) throw json_diag::invalid_value_text("map", json_diag::single_key_map);
      auto it = v.begin();
      return build(index_of(info, it.key()), &it.value(), it.key());
    }
    throw json_diag::invalid_type(v, json_diag::enumeration(info.type_name));
  }

  // Accepts {"type":"tcp","data":{...}} and, as an array, ["tcp",{...}]. Both forms are reduced to
  // a tag and an optional content pointer into v, then share the same build step.
  template <class Info>
  static U read_adjacent(const Json& v, const Info& info) {
    const std::string expected = json_diag::adjacently_tagged(info.type_name);
    const Json* tag = nullptr;
    const Json* content = nullptr;
    if (v.is_object()) {
      // Every member is visited, so tag and content may come in either order, a second one of
      // either is refused, and other keys are ignored.
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it.key() == info.tagging.tag) {
          if (tag) throw json_diag::duplicate_field(info.tagging.tag);
          tag = &it.value();
        } else if (it.key() == info.tagging.content) {
          if (content) throw json_diag::duplicate_field(info.tagging.content);
          content = &it.value();
        }
      }
      if (!tag) throw json_diag::missing_field(info.tagging.tag);
    } else if (v.is_array()) {
      if (v.empty()) throw json_diag::invalid_length(0, expected);
      // Only the first two elements matter at this point; content stays null when there is just
      // the tag.
      tag = &v[0];
      if (v.size() >= 2) content = &v[1];
    } else {
      throw json_diag::invalid_type(v, expected);
    }
    // The object form also allows a tag of the shape {"name": null}; the array form insists on a
    // plain string.
    std::size_t i = v.is_array() ? index_of_identifier(info, *tag) : index_of_tag(info, *tag);
    // An array without its content is a length error. The object form passes this line and fails
    // in make, with the content key as the missing field.
    if (!content && !is_unit(i) && v.is_array()) throw json_diag::invalid_length(1, expected);
    U out = build(i, content, info.tagging.content);
    // Elements after the content are looked at only once it has been read.
    if (v.is_array() && v.size() > 2) throw json_diag::invalid_length(v.size(), json_diag::fewer_elements);
    return out;
  }

  // The tag of the array form: the variant's name.
  template <class Info>
  static std::size_t index_of_identifier(const Info& info, const Json& tag) {
    if (!tag.is_string()) throw json_diag::invalid_type(tag, json_diag::variant_identifier);
    return index_of(info, tag.get_ref<const std::string&>());
  }
  // The tag member of the object form: the variant's name, or {"name": null}.
  template <class Info>
  static std::size_t index_of_tag(const Info& info, const Json& tag) {
    if (tag.is_string()) return index_of(info, tag.get_ref<const std::string&>());
    if (!tag.is_object()) throw json_diag::invalid_type(tag, json_diag::string_or_map);
    if (tag.size() != 1) throw json_diag::invalid_value_text("map", json_diag::single_key_map);
    auto it = tag.begin();
    std::size_t i = index_of(info, it.key());
    if (!it.value().is_null()) throw json_diag::invalid_type(it.value(), json_diag::unit_variant);
    return i;
  }

  template <class Info>
  static U read_internal(const Json& v, const Info& info) {
    if (!v.is_object()) throw json_diag::invalid_type(v, json_diag::internally_tagged(info.type_name));
    auto tag = v.find(std::string(info.tagging.tag));
    if (tag == v.end()) throw json_diag::missing_field(info.tagging.tag);
    if (!tag->is_string()) throw json_diag::invalid_type(*tag, json_diag::variant_identifier);
    // A variant without data must be given no content: passing the object itself, which is not
    // null, would make `make` refuse it. The missing name is left blank because a variant with
    // data always receives the object.
    std::size_t i = index_of(info, tag->template get_ref<const std::string&>());
    // The variant's record is read from the same object; it ignores the tag.
    return build(i, is_unit(i) ? nullptr : &v, {});
  }
};

}  // namespace json_codec
