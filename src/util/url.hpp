#pragma once
// URL paths and queries (engine and cluster requests): every path segment and every query key and value is
// percent-encoded, so a name with blanks, "/", "?" or "&" stays one segment
// or one value.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace util {

using Query = std::vector<std::pair<std::string, std::string>>;

// Keeps A–Z, a–z, 0–9 and "-._~"; every other byte becomes %XX (upper case).
std::string percent_encode(std::string_view text);

// path({"containers", id, "json"}) == "/containers/" + percent_encode(id) + "/json"
std::string path(std::initializer_list<std::string_view> segments);

// A yes-or-no query value: "true" or "false".
inline std::string query_flag(bool on) { return on ? "true" : "false"; }

// The path followed by "?k=v&k=v" when the query has entries.
std::string target(std::string_view path, const Query& query);

}  // namespace util
