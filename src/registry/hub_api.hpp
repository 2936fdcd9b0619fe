#pragma once
// The public registry's web API: repository search, one repository's
// description and its tags, asked anonymously through one shared client
// (User-Agent "Tarnowick"), each answer read into its record with the values
// untouched.
#include "dispatch/app_error.hpp"
#include "dispatch/result.hpp"
#include "util/json_codec.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {
class HttpClient;
}

namespace registry {

struct HubSearchResult {
  std::optional<std::string> repo_name;
  std::optional<std::string> short_description;
  std::optional<std::uint64_t> star_count;
  std::optional<std::uint64_t> pull_count;
  std::optional<bool> is_official;
  std::optional<bool> is_automated;
};
TW_JSON_RECORD(HubSearchResult, (repo_name), (short_description), (star_count), (pull_count), (is_official),
               (is_automated))

// `results` must be there: an answer without it is unreadable.
struct HubSearchResponse {
  std::vector<HubSearchResult> results;
  std::optional<std::uint64_t> count;
  std::optional<std::string> next;
  std::optional<std::string> previous;
};
TW_JSON_RECORD(HubSearchResponse, (results), (count), (next), (previous))

struct HubImageDetail {
  std::optional<std::string> name;
  std::optional<std::string> namespace_;
  std::optional<std::string> description;
  std::optional<std::string> full_description;
  std::optional<std::uint64_t> star_count;
  std::optional<std::uint64_t> pull_count;
  std::optional<std::string> last_updated;
  std::optional<bool> is_private;
};
TW_JSON_RECORD(HubImageDetail, (name), (namespace_, "namespace"), (description), (full_description), (star_count),
               (pull_count), (last_updated), (is_private))

struct HubTagImage {
  std::optional<std::string> architecture;
  std::optional<std::string> os;
  std::optional<std::uint64_t> size;
};
TW_JSON_RECORD(HubTagImage, (architecture), (os), (size))

struct HubTag {
  std::optional<std::string> name;
  std::optional<std::string> digest;
  std::optional<std::uint64_t> full_size;
  std::optional<std::string> last_updated;
  std::optional<std::vector<HubTagImage>> images;
};
TW_JSON_RECORD(HubTag, (name), (digest), (full_size), (last_updated), (images))

struct HubTagsResponse {
  std::vector<HubTag> results;
  std::optional<std::uint64_t> count;
  std::optional<std::string> next;
  std::optional<std::string> previous;
};
TW_JSON_RECORD(HubTagsResponse, (results), (count), (next), (previous))

inline constexpr std::uint32_t kHubDefaultPage = 1;
inline constexpr std::uint32_t kHubDefaultPageSize = 25;
inline constexpr std::string_view kHubUserAgent = "Tarnowick";
inline constexpr std::string_view kHubRateLimited = "Rate limited. Please try again later.";

// A namespace or repository name must be one path segment: not empty, no
// "/", no backslash, no "..". A refusal is Other "Invalid parameter: {value}".
std::optional<dispatch::AppError> validate_hub_param(std::string_view value);

// The request addresses on the API origin `base`. Query values are
// form-encoded; namespace and name are percent-encoded segments, so "?", "#"
// or "%2e%2e" in them stay inside their segment.
std::string hub_search_url(std::string_view base, std::string_view query, std::uint32_t page,
                           std::uint32_t page_size);
std::string hub_detail_url(std::string_view base, std::string_view namespace_, std::string_view name);
std::string hub_tags_url(std::string_view base, std::string_view namespace_, std::string_view name,
                         std::uint32_t page, std::uint32_t page_size);

// The one client of every request to the web API, made on first use.
const util::HttpClient& hub_http_client();

boost::asio::awaitable<dispatch::Result<HubSearchResponse>> search_hub_images(std::string query,
                                                                              std::optional<std::uint32_t> page,
                                                                              std::optional<std::uint32_t> page_size);
boost::asio::awaitable<dispatch::Result<HubImageDetail>> get_hub_image_detail(std::string namespace_, std::string name);
boost::asio::awaitable<dispatch::Result<HubTagsResponse>> get_hub_image_tags(std::string namespace_, std::string name,
                                                                             std::optional<std::uint32_t> page,
                                                                             std::optional<std::uint32_t> page_size);

}  // namespace registry
