/*
 * Finds one parameter in a command call and words the failures. read_arg in the header uses
 * find_arg for ordinary types and read_channel for channels, which itself starts with find_arg.
 * Failures come back as TextError values for the caller to answer with.
 */
#include "dispatch/args.hpp"

#include <fmt/format.h>

namespace dispatch::detail {
namespace {
constexpr std::string_view channel_prefix = "__CHANNEL__:";
}

TextError invalid_arg(const CommandCall& call, std::string_view key, std::string_view reason) {
  return {fmt::format("invalid args `{}` for command `{}`: {}", key, call.name, reason)};
}

TextError missing_arg(const CommandCall& call, std::string_view key) {
  // The reason is wrapped once more: key `id` of command `stop` gives "invalid args `id` for
  // command `stop`: command stop missing required key id".
  return invalid_arg(call, key, fmt::format("command {} missing required key {}", call.name, key));
}

Result<const Json*, TextError> find_arg(const CommandCall& call, std::string_view key) {
  if (call.bytes)
    return invalid_arg(
        call, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", call.name, key));
  if (call.args_error) return invalid_arg(call, key, *call.args_error);
  if (!call.args.is_object()) return static_cast<const Json*>(nullptr);
  auto it = call.args.find(key);
  // The pointer leads into call.args, so it holds only while the call lives and its arguments stay
  // unchanged.
  return it == call.args.end() ? nullptr : &*it;
}

Result<ChannelPtr, TextError> read_channel(const CommandCall& call, std::string_view key) {
  auto found = find_arg(call, key);
  if (!found) return std::move(found.error());
  const Json* value = found.value();
  if (!value) return missing_arg(call, key);
  // A JSON null is a value here, so it fails as a wrong type rather than as a missing key.
  if (!value->is_string())
    return invalid_arg(call, key,
                       json_diag::invalid_type(*value, fmt::format("a string in the `{}ID` format", channel_prefix)).what());
  const auto& text = value->get_ref<const std::string&>();
  auto id = Channel::parse_reference(text);
  if (!id) return TextError{fmt::format("invalid channel value `{}`, expected a string in the `{}ID` format", text, channel_prefix)};
  return std::make_shared<Channel>(call.page, *id);
}

}  // namespace dispatch::detail
