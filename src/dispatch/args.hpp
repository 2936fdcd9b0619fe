#pragma once
// Reading a command's parameters from its call, with the fixed messages every
// command shares:
//   "invalid args `{key}` for command `{name}`: {reason}", the reason being
//     "command {name} missing required key {key}" (also when the arguments are
//     not an object), "command {name} expected a value for key {key} but the IPC
//     call used a bytes payload", or the JSON reader's diagnostic;
//   "invalid channel value `{value}`, expected a string in the `__CHANNEL__:ID` format".
// A parameter of type std::optional<T> is absent when its key is missing or
// null; one of type std::shared_ptr<Channel> is a channel of the calling page.
#include "dispatch/call.hpp"
#include "dispatch/channel.hpp"
#include "dispatch/result.hpp"
#include "util/json_codec.hpp"

#include <array>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace dispatch {

using ChannelPtr = std::shared_ptr<Channel>;

// The declared parameters of a command: their types, and their keys in order.
template <class... Ts>
struct Params {
  std::array<std::string, sizeof...(Ts)> keys;
};
// params<std::string, std::optional<Options>, ChannelPtr>("containerId", "options", "channel")
template <class... Ts, class... Keys>
  requires(sizeof...(Ts) == sizeof...(Keys) && (std::convertible_to<Keys, std::string> && ...))
Params<Ts...> params(Keys&&... keys) {
  return Params<Ts...>{{std::string(std::forward<Keys>(keys))...}};
}

namespace detail {
template <class T>
constexpr bool is_optional_arg = false;
template <class T>
constexpr bool is_optional_arg<std::optional<T>> = true;

// The member `key` of the arguments, nullptr when it is missing or the
// arguments are not an object; fails on a bytes payload or unreadable arguments.
Result<const Json*, TextError> find_arg(const CommandCall& call, std::string_view key);
TextError missing_arg(const CommandCall& call, std::string_view key);
TextError invalid_arg(const CommandCall& call, std::string_view key, std::string_view reason);
Result<ChannelPtr, TextError> read_channel(const CommandCall& call, std::string_view key);
}  // namespace detail

template <class T>
Result<T, TextError> read_arg(const CommandCall& call, std::string_view key) {
  if constexpr (std::is_same_v<T, ChannelPtr>) {
    return detail::read_channel(call, key);
  } else {
    auto found = detail::find_arg(call, key);
    if (!found) return std::move(found.error());
    const Json* value = found.value();
    if constexpr (detail::is_optional_arg<T>) {
      if (!value || value->is_null()) return T{};
    } else {
      if (!value) return detail::missing_arg(call, key);
    }
    try {
      return json_codec::from_json<T>(*value);
    } catch (const util::JsonError& e) {
      return detail::invalid_arg(call, key, e.what());
    }
  }
}

}  // namespace dispatch
