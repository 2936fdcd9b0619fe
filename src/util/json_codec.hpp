#pragma once
// The one codec between C++ values and JSON. A record is described once, next
// to its definition, and is then written in its declared field order and read
// from a JSON object (keys in any order, unknown keys ignored, a std::optional
// field missing or null is absent) or from an array of its member values in
// declared order:
//
//   struct Wsl2ForwardData { std::uint16_t port; };
//   TW_JSON_RECORD(Wsl2ForwardData, (port))
//
//   struct TcpForwardData { std::string host; RuntimePreference runtime_preference; };
//   TW_JSON_RECORD(TcpForwardData, (host), (runtime_preference, "runtimePreference"))
//
// A field given as (member) has the member's name; (member, "key") names it.
// A record is default-constructible; reading fills in the fields it finds.
// A json_codec::Defaulted<T> field may be missing too: it then keeps the value
// the record was built with (T's default or the member's initialiser); given,
// it must be a T, so null is refused:
//
//   struct RemoteConfig { std::string address; json_codec::Defaulted<bool> socket_path_explicit{true}; };
//   TW_JSON_RECORD(RemoteConfig, (address), (socket_path_explicit, "socketPathExplicit"))
//
// An absent std::optional field is written as null; a record described with
// TW_JSON_RECORD_SKIP_ABSENT (same fields, same reading) leaves its key out,
// as the engine API does:
//
//   TW_JSON_RECORD_SKIP_ABSENT(PlatformInfo, (Name))
// Enumerations of text variants read "name" or {"name": null} and write "name":
//
//   enum class RuntimePreference { automatic, docker, podman };
//   TW_JSON_ENUM(RuntimePreference, (automatic, "auto"), (docker), (podman))
//
// Tagged unions are types derived from std::variant, one name per alternative
// in order; std::monostate, or a type with `using json_unit = void;`, is a
// variant without data:
//
//   struct ForwardType : std::variant<LocalForwardData, RemoteClientConfig, TcpForwardData, Wsl2ForwardData> {
//     using variant::variant;
//   };
//   TW_JSON_UNION(ForwardType, json_codec::adjacent("type", "data"), "local", "remote", "tcp", "wsl2")
//
// A record made of described records, one JSON object holding the fields of
// each part in turn (each part's reading ignores the others' keys), goes at
// global scope after its parts:
//
//   struct HostConfig : HostConfigResources, HostConfigSettings {};
//   TW_JSON_MERGED(engine::HostConfig, engine::HostConfigResources, engine::HostConfigSettings)
//
// A record read or written in many files is compiled once: TW_JSON_EXTERN at
// global scope after its description, and TW_JSON_INSTANTIATE in one source
// file of its layer. That one copy holds its tree and text readers and writers
// and its description, so each field's type must describe itself; nested
// records are not covered by their parent's, but a record reached only
// through an extern parent is compiled only where the parent is:
//
//   TW_JSON_EXTERN(engine::ContainerInspectResponse)       // header
//   TW_JSON_INSTANTIATE(engine::ContainerInspectResponse)  // engine/models/containers_codec.cpp
//
// The other macros go in the namespace of their type. Scalars, std::string,
// std::optional, std::vector, std::map<std::string, T>, std::tuple and Json
// itself are built in. A type with rules of its own specialises
// json_codec::Codec<T> with `static T read(const Json&)` and
// `static Json write(const T&)`, throwing util::JsonError built by json_diag,
// and says what it reads and writes with `static Shape describe(TypeCatalog&)`
// (util/json_codec_shape.hpp) once a command takes or answers it.
//
// Every failure throws util::JsonError with the reader's wording (json_diag).
//
// Large replies and answers skip the tree: read_text<T>(text, keys) reads a
// record straight from JSON text and to_text / write_text write one straight
// to text, with the same results and messages (util/json_codec_text.hpp).
#include "util/json.hpp"
#include "util/json_cursor.hpp"
#include "util/json_diagnostics.hpp"

#include <boost/preprocessor/cat.hpp>
#include <boost/preprocessor/facilities/overload.hpp>
#include <boost/preprocessor/punctuation/comma_if.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>
#include <boost/preprocessor/tuple/elem.hpp>
#include <boost/preprocessor/variadic/size.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace json_codec {

using util::Json;
using util::JsonError;

template <class T, class Enable = void>
struct Codec;

template <class T>
T from_json(const Json& value) {
  return Codec<T>::read(value);
}
template <class T>
Json to_json(const T& value) {
  return Codec<T>::write(value);
}
// Strict parse (keys given twice are refused) followed by from_json, read
// straight from the text (read_text, util/json_codec_text.hpp).
template <class T>
T read_text(std::string_view text, util::JsonKeys keys);
template <class T>
T parse_as(std::string_view text) {
  return read_text<T>(text, util::JsonKeys::strict);
}

// --- description of records, enumerations and unions -------------------------

template <class T, class M>
struct Field {
  std::string_view name;
  M T::*member;
};
template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member) {
  return {name, member};
}

template <class E>
struct EnumName {
  E value;
  std::string_view name;
};

struct Tagging {
  enum class Style { external, adjacent, internal };
  Style style;
  std::string_view tag;      // adjacent, internal
  std::string_view content;  // adjacent
};
// {"name": data} and "name" for a variant without data.
constexpr Tagging external() { return {Tagging::Style::external, {}, {}}; }
// {tag: "name", content: data}; the content may be left out for a variant without data.
constexpr Tagging adjacent(std::string_view tag, std::string_view content) {
  return {Tagging::Style::adjacent, tag, content};
}
// {tag: "name", ...the fields of the record}.
constexpr Tagging internal(std::string_view tag) { return {Tagging::Style::internal, tag, {}}; }

template <std::size_t N>
struct UnionInfo {
  std::string_view type_name;
  Tagging tagging;
  std::array<std::string_view, N> names;
};

// A record field that may be missing but never null (see above).
template <class T>
struct Defaulted {
  T value{};

  Defaulted() = default;
  Defaulted(T v) : value(std::move(v)) {}
  operator const T&() const { return value; }
  bool operator==(const Defaulted&) const = default;
};

// A T already written as JSON text: a long answer (a list of tens of
// thousands of rows) is written as each row is made, so the rows are never
// held beside their text. Written as the text stands, described as T; a
// tree reading of it parses the text.
//
// A long text is kept in pieces (`earlier`, then `text`) that go to the page as
// they are: one string grown row by row leaves each buffer it outgrew in the
// heap, as much again as the text itself at its peak.
template <class T>
struct Written {
  using Of = T;
  std::string text;                  // the last piece (the whole text when short)
  std::vector<std::string> earlier;  // the pieces before it, in order

  std::string whole() const {
    std::string out;
    std::size_t size = text.size();
    for (const auto& piece : earlier) size += piece.size();
    out.reserve(size);
    for (const auto& piece : earlier) out += piece;
    out += text;
    return out;
  }
};
template <class T>
inline constexpr bool is_written_v = false;
template <class T>
inline constexpr bool is_written_v<Written<T>> = true;

// Names a described type exactly (a type derived from a record is not that
// record); its namespace is searched for the description.
template <class T>
struct Tag {};

// A description is found by a marker of its own: the tables of fields and
// names are function templates, built only in the files that read or write
// the type, not in every file that includes its header.
template <class T>
concept Record = requires { json_described_record(Tag<T>{}); };
template <class T>
concept SkipsAbsent = requires { json_record_skips_absent(Tag<T>{}); };
template <class T>
concept Enumeration = std::is_enum_v<T> && requires { json_described_enum(Tag<T>{}); };
template <class T>
concept Union = requires { json_union_info(Tag<T>{}); };

struct Shape;
class TypeCatalog;

// Reading and writing of TW_JSON_MERGED records.
template <class T, class... Parts>
struct MergedCodec {
  static Shape describe(TypeCatalog& catalog);
  static T read_named(const Json& v, std::string_view name) {
    if (!v.is_object()) throw json_diag::invalid_type(v, json_diag::record(name));
    T out;
    ((static_cast<Parts&>(out) = Codec<Parts>::read(v)), ...);
    return out;
  }
  static Json write(const T& v) {
    Json out = Json::object();
    (
        [&] {
          Json part = Codec<Parts>::write(static_cast<const Parts&>(v));
          for (auto it = part.begin(); it != part.end(); ++it) out[it.key()] = std::move(it.value());
        }(),
        ...);
    return out;
  }
};

template <class A>
constexpr bool is_unit_v = std::is_same_v<A, std::monostate> || requires { typename A::json_unit; };

}  // namespace json_codec

// --- the description macros -------------------------------------------------------

#define TW_JSON_NAME_1(member) #member
#define TW_JSON_NAME_2(member, key) key
#define TW_JSON_NAME(...) BOOST_PP_OVERLOAD(TW_JSON_NAME_, __VA_ARGS__)(__VA_ARGS__)

#define TW_JSON_FIELD_ENTRY(r, Type, i, elem) \
  BOOST_PP_COMMA_IF(i)::json_codec::field<Type>(TW_JSON_NAME elem, &Type::BOOST_PP_TUPLE_ELEM(0, elem))
#define TW_JSON_ENUM_ENTRY(r, Type, i, elem) \
  BOOST_PP_COMMA_IF(i)::json_codec::EnumName<Type>{Type::BOOST_PP_TUPLE_ELEM(0, elem), TW_JSON_NAME elem}

#define TW_JSON_RECORD(Type, ...)                                                                                      \
  [[maybe_unused]] constexpr void json_described_record(::json_codec::Tag<Type>) {}                                    \
  template <class = void>                                                                                              \
  auto json_record_fields(::json_codec::Tag<Type>) {                                                                   \
    return std::make_tuple(BOOST_PP_SEQ_FOR_EACH_I(TW_JSON_FIELD_ENTRY, Type, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))); \
  }                                                                                                                    \
  [[maybe_unused]] constexpr std::string_view json_type_name(::json_codec::Tag<Type>) { return #Type; }

#define TW_JSON_RECORD_SKIP_ABSENT(Type, ...)                                    \
  TW_JSON_RECORD(Type, __VA_ARGS__)                                              \
  [[maybe_unused]] constexpr void json_record_skips_absent(::json_codec::Tag<Type>) {}

#define TW_JSON_ENUM(Type, ...)                                                                                  \
  [[maybe_unused]] constexpr void json_described_enum(::json_codec::Tag<Type>) {}                                \
  template <class = void>                                                                                        \
  auto json_enum_names(::json_codec::Tag<Type>) {                                                                \
    return std::array{BOOST_PP_SEQ_FOR_EACH_I(TW_JSON_ENUM_ENTRY, Type, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))}; \
  }                                                                                                              \
  [[maybe_unused]] constexpr std::string_view json_type_name(::json_codec::Tag<Type>) { return #Type; }

#define TW_JSON_MERGED(Type, ...)                                                    \
  template <>                                                                        \
  struct json_codec::Codec<Type> : ::json_codec::MergedCodec<Type, __VA_ARGS__> {    \
    static constexpr std::string_view type_name = #Type;                            \
    static Type read(const ::json_codec::Json& v) { return read_named(v, type_name); } \
  };

#define TW_JSON_EXTERN(Type) extern template struct json_codec::Codec<Type>;
#define TW_JSON_INSTANTIATE(Type) template struct json_codec::Codec<Type>;

#define TW_JSON_UNION(Type, tagging, ...)                                                                 \
  [[maybe_unused]] inline auto json_union_info(::json_codec::Tag<Type>) {                                                    \
    return ::json_codec::UnionInfo<BOOST_PP_VARIADIC_SIZE(__VA_ARGS__)>{#Type, tagging, {__VA_ARGS__}}; \
  }

#include "util/json_codec_impl.hpp"
#include "util/json_codec_shape.hpp"
#include "util/json_codec_text.hpp"
