#pragma once
// The script the shell installs in every page before the page's own scripts:
// invoke, transformCallback and unregisterCallback, plus the entry points the
// shell calls to answer calls and feed callbacks.
#include <string>
#include <string_view>

namespace shell {

// `invoke_key` is the launch secret every call must carry; `platform` is the
// name the page reads as its operating system.
std::string page_interface_script(std::string_view invoke_key, std::string_view platform);

// JavaScript statements the shell evaluates in a page.
std::string answer_script(unsigned long long call_id, bool ok, const std::string& json_value);
std::string callback_script(unsigned callback_id, const std::string& json_payload);
std::string callback_bytes_script(unsigned callback_id, unsigned index, const std::string& base64);

}  // namespace shell
