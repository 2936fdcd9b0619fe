#pragma once
// What the codec reads and writes for a type, as data. Tools that need to
// speak a type's JSON in another language (the front end's command types)
// walk it instead of restating the C++ records by hand.
//
//   json_codec::TypeCatalog catalog;
//   json_codec::Shape s = catalog.shape_of<std::vector<TcpForwardData>>();
//   // s: array of named #0; catalog.named()[0]: record TcpForwardData {address, runtimePreference}
//
// Records, enumerations, unions and merged records are named: they are
// described once in the catalog, in the order they are first reached, and
// referred to by index (so a record may hold itself). Everything else is
// described in place. A type with a codec of its own (a json_codec::Codec<T>
// specialisation) says what it reads and writes with
// `static Shape describe(TypeCatalog&)`; a type reached without one does
// not compile. Included by util/json_codec.hpp; include that header.
#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace json_codec {

struct Shape {
  enum class Kind {
    unknown,  // any JSON value (Json itself)
    null,     // only null (the answer of a command without a value)
    boolean,
    integer,  // `scalar` names its width: "u16", "i64", ...
    number,
    string,
    object,    // any JSON object
    optional,  // items[0] or null
    array,     // of items[0]
    map,       // text keys to items[0]
    tuple,     // an array holding items in order
    named,     // TypeCatalog::named()[named]
  };
  Kind kind = Kind::unknown;
  std::string scalar;
  std::size_t named = 0;
  std::vector<Shape> items;

  static Shape of(Kind kind, std::vector<Shape> items = {}) { return Shape{kind, {}, 0, std::move(items)}; }
  bool operator==(const Shape&) const = default;
};

// How a record field may be missing when read (a written record always holds
// its required and defaulted fields; see NamedShape::skips_absent for optional ones).
enum class Presence {
  required,
  optional,   // may be missing or null; written as null or left out
  defaulted,  // may be missing, never null; always written
};

struct FieldShape {
  std::string key;
  Shape shape;  // of the value when present: an optional field's shape is not itself optional
  Presence presence = Presence::required;
  bool operator==(const FieldShape&) const = default;
};

struct AlternativeShape {
  std::string name;
  std::optional<Shape> data;  // none: a variant without data
  bool operator==(const AlternativeShape&) const = default;
};

struct NamedShape {
  enum class Kind { record, enumeration, union_of, merged };
  Kind kind = Kind::record;
  std::string name;  // the described C++ name, without its namespace
  // record
  std::vector<FieldShape> fields;
  bool skips_absent = false;  // absent optional fields are left out when written, not null
  // enumeration: the names of its values, in declared order
  std::vector<std::string> values;
  // union
  Tagging::Style tagging = Tagging::Style::external;
  std::string tag, content;
  std::vector<AlternativeShape> alternatives;
  // merged: one object holding the fields of each part
  std::vector<Shape> parts;
};

class TypeCatalog {
 public:
  template <class T>
  Shape shape_of();

  const std::vector<NamedShape>& named() const { return named_; }

  // The catalog entry for T, built by `fill` the first time T is reached. The
  // entry exists before `fill` runs, so a type that holds itself ends.
  template <class T, class Fill>
  Shape named_shape(NamedShape::Kind kind, std::string_view name, Fill&& fill);

 private:
  std::map<std::type_index, std::size_t> ids_;
  std::vector<NamedShape> named_;
};

namespace detail {
template <class T>
constexpr bool is_defaulted_v = false;
template <class T>
constexpr bool is_defaulted_v<Defaulted<T>> = true;
template <class T>
constexpr bool is_vector_v = false;
template <class T>
constexpr bool is_vector_v<std::vector<T>> = true;
template <class T>
constexpr bool is_text_map_v = false;
template <class T>
constexpr bool is_text_map_v<std::map<std::string, T>> = true;
template <class T>
constexpr bool is_tuple_v = false;
template <class... Ts>
constexpr bool is_tuple_v<std::tuple<Ts...>> = true;

template <class T>
concept SelfDescribing = requires(TypeCatalog& c) {
  { Codec<T>::describe(c) } -> std::same_as<Shape>;
};

template <class T>
struct always_false : std::false_type {};

// "engine::HostConfig" -> "HostConfig"
inline std::string_view unqualified(std::string_view name) {
  auto at = name.rfind("::");
  return at == std::string_view::npos ? name : name.substr(at + 2);
}
}  // namespace detail

template <class T, class Fill>
Shape TypeCatalog::named_shape(NamedShape::Kind kind, std::string_view name, Fill&& fill) {
  auto [it, fresh] = ids_.emplace(std::type_index(typeid(T)), named_.size());
  Shape ref{Shape::Kind::named, {}, it->second, {}};
  if (!fresh) return ref;
  named_.push_back(NamedShape{.kind = kind, .name = std::string(detail::unqualified(name))});
  // named_ may grow while fill runs: it works on its own entry and stores it after.
  NamedShape entry = named_.back();
  fill(entry);
  named_[ref.named] = std::move(entry);
  return ref;
}

template <class T>
Shape TypeCatalog::shape_of() {
  using K = Shape::Kind;
  if constexpr (std::is_same_v<T, Json>) {
    return Shape::of(K::unknown);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Shape::of(K::string);
  } else if constexpr (std::is_same_v<T, bool>) {
    return Shape::of(K::boolean);
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
    return Shape{K::integer, std::string(integer_name<T>()), 0, {}};
  } else if constexpr (std::is_floating_point_v<T>) {
    return Shape::of(K::number);
  } else if constexpr (detail::is_optional_v<T>) {
    return Shape::of(K::optional, {shape_of<typename T::value_type>()});
  } else if constexpr (detail::is_defaulted_v<T>) {
    return shape_of<decltype(T::value)>();
  } else if constexpr (::json_codec::is_written_v<T>) {
    return shape_of<typename T::Of>();
  } else if constexpr (detail::is_vector_v<T>) {
    return Shape::of(K::array, {shape_of<typename T::value_type>()});
  } else if constexpr (detail::is_text_map_v<T>) {
    return Shape::of(K::map, {shape_of<typename T::mapped_type>()});
  } else if constexpr (detail::is_tuple_v<T>) {
    return [&]<class... Ts>(std::type_identity<std::tuple<Ts...>>) {
      return Shape::of(K::tuple, {shape_of<Ts>()...});
    }(std::type_identity<T>{});
  } else if constexpr (Record<T>) {
    return Codec<T>::describe(*this);
  } else if constexpr (Enumeration<T>) {
    return named_shape<T>(NamedShape::Kind::enumeration, json_type_name(Tag<T>{}), [&](NamedShape& n) {
      for (const auto& entry : json_enum_names(Tag<T>{})) n.values.emplace_back(entry.name);
    });
  } else if constexpr (Union<T>) {
    const auto info = json_union_info(Tag<T>{});
    return named_shape<T>(NamedShape::Kind::union_of, info.type_name, [&](NamedShape& n) {
      n.tagging = info.tagging.style;
      n.tag = std::string(info.tagging.tag);
      n.content = std::string(info.tagging.content);
      using Base = detail::variant_of<T>;
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
              using A = std::variant_alternative_t<I, Base>;
              AlternativeShape alt{std::string(info.names[I]), std::nullopt};
              if constexpr (!is_unit_v<A>) alt.data = shape_of<A>();
              n.alternatives.push_back(std::move(alt));
            }(),
            ...);
      }(std::make_index_sequence<std::variant_size_v<Base>>{});
    });
  } else if constexpr (detail::SelfDescribing<T>) {
    return Codec<T>::describe(*this);
  } else {
    static_assert(detail::always_false<T>::value,
                  "this type's codec does not describe itself: give it static Shape describe(TypeCatalog&)");
  }
}

template <Record T>
Shape Codec<T>::describe(TypeCatalog& catalog) {
  return catalog.named_shape<T>(NamedShape::Kind::record, json_type_name(Tag<T>{}), [&](NamedShape& n) {
    n.skips_absent = SkipsAbsent<T>;
    detail::for_each_field(json_record_fields(Tag<T>{}), [&](auto, const auto& f) {
      using M = std::remove_cvref_t<decltype(std::declval<T&>().*(f.member))>;
      Presence presence = detail::is_optional_v<M>     ? Presence::optional
                          : detail::is_defaulted_v<M> ? Presence::defaulted
                                                       : Presence::required;
      Shape value = catalog.shape_of<M>();
      if (presence == Presence::optional) value = Shape(value.items.front());
      n.fields.push_back(FieldShape{std::string(f.name), std::move(value), presence});
    });
  });
}

template <class T, class... Parts>
Shape MergedCodec<T, Parts...>::describe(TypeCatalog& catalog) {
  return catalog.named_shape<T>(NamedShape::Kind::merged, Codec<T>::type_name, [&](NamedShape& n) {
    (n.parts.push_back(catalog.shape_of<Parts>()), ...);
  });
}

}  // namespace json_codec
