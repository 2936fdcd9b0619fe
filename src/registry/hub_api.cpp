/*
 * Asks the public registry's web API for searches, repository details and tags. Each public call
 * builds its address from the configured origin, then hands it to one generic fetch, which sends
 * it on the blocking pool and reads the JSON answer into the record asked for. Names that become
 * path segments are checked before any address is built. Failures come back as AppError values,
 * and all requests share one client that is made on first use.
 */
#include "registry/hub_api.hpp"

#include "engine/target.hpp"
#include "registry/public_registry.hpp"
#include "util/http.hpp"
#include "util/runtime.hpp"

#include <fmt/format.h>

namespace registry {

namespace {

using boost::asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

// application/x-www-form-urlencoded: blanks as "+", the rest as in a path.
std::string form_encode(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The blank must be caught before percent_encode sees it. Going byte by byte also splits
    // multi-byte characters, which is fine because percent-encoding works on bytes: "a b" becomes
    // "a+b".
    if (c == ' ')
      out += '+';
    else
      out += engine::percent_encode(std::string_view(&c, 1));
  }
  return out;
}

std::string segment(std::string_view text) { return engine::percent_encode(text); }

// One GET on the shared client; the record, or the failure as the commands report it.
template <class Record>
awaitable<Result<Record>> fetch(std::string url) {
  // The closure owns the address, so the work on the blocking pool does not lean on the caller's
  // string. Both try blocks turn their exceptions into results, which keeps a failed transfer
  // apart from an unreadable body in the message.
  auto work = [url = std::move(url)]() -> Result<Record> {
    util::HttpResponse response;
    try {
      response = hub_http_client().send(util::HttpRequest{.method = "GET", .url = url, .headers = {}});
    } catch (const util::HttpError& e) {
      return AppError::http_request_error(e.what());
    }
    // Rate limiting is told apart before the body, which may well fit the record.
    if (response.status == 429) return AppError::other(std::string(kHubRateLimited));
    try {
      util::Json body = util::parse_json(response.body);
      // The codec also reads records from arrays; an answer is an object.
      if (!body.is_object()) throw std::runtime_error("invalid type: expected a JSON object");
      return json_codec::from_json<Record>(body);
    } catch (const std::exception& e) {
      return AppError::http_request_error(fmt::format("error decoding response body: {}", e.what()));
    }
  };
  co_return co_await runtime::run_blocking(std::move(work));
}

std::optional<AppError> validate_both(std::string_view namespace_, std::string_view name) {
  // The namespace goes first, so when both are bad the message names the namespace.
  if (auto refused = validate_hub_param(namespace_)) return refused;
  return validate_hub_param(name);
}

}  // namespace

std::optional<AppError> validate_hub_param(std::string_view value) {
  // ".." is refused anywhere in the value, so "a..b" fails while "a.b" passes.
  const bool refused = value.empty() || value.find('/') != std::string_view::npos ||
                       value.find('\\') != std::string_view::npos || value.find("..") != std::string_view::npos;
  if (refused) return AppError::other(fmt::format("Invalid parameter: {}", value));
  return std::nullopt;
}

std::string hub_search_url(std::string_view base, std::string_view query, std::uint32_t page,
                           std::uint32_t page_size) {
  // The path brings its own leading slash, so `base` must come without a trailing one. The query
  // "my app" on page 2 with 25 entries ends in "?query=my+app&page=2&page_size=25".
  return fmt::format("{}/v2/search/repositories/?query={}&page={}&page_size={}", base, form_encode(query), page,
                     page_size);
}

std::string hub_detail_url(std::string_view base, std::string_view namespace_, std::string_view name) {
  return fmt::format("{}/v2/repositories/{}/{}/", base, segment(namespace_), segment(name));
}

std::string hub_tags_url(std::string_view base, std::string_view namespace_, std::string_view name,
                         std::uint32_t page, std::uint32_t page_size) {
  return fmt::format("{}/v2/repositories/{}/{}/tags/?page={}&page_size={}&ordering=last_updated", base,
                     segment(namespace_), segment(name), page, page_size);
}

const util::HttpClient& hub_http_client() {
  // Made once, also when the first requests arrive together.
  static const util::HttpClient client = [] {
    // If this initialiser throws, the static stays unmade and the next call tries again.
    util::HttpOptions options;
    options.user_agent = std::string(kHubUserAgent);
    // Read only while the client is being made: a CA file configured later does not reach it. An
    // empty setting leaves the option's default in place.
    if (std::string ca = public_registry().ca_file; !ca.empty()) options.ca_file = std::move(ca);
    return util::HttpClient(std::move(options));
  }();
  return client;
}

awaitable<Result<HubSearchResponse>> search_hub_images(std::string query, std::optional<std::uint32_t> page,
                                                       std::optional<std::uint32_t> page_size) {
  // The query needs no validate_hub_param, since it is form-encoded after the "?" and may hold
  // slashes. Defaults fill only missing numbers; a given 0 is sent as it is.
  std::string url = hub_search_url(public_registry().hub_api, query, page.value_or(kHubDefaultPage),
                                   page_size.value_or(kHubDefaultPageSize));
  co_return co_await fetch<HubSearchResponse>(std::move(url));
}

awaitable<Result<HubImageDetail>> get_hub_image_detail(std::string namespace_, std::string name) {
  if (auto refused = validate_both(namespace_, name)) co_return std::move(*refused);
  std::string url = hub_detail_url(public_registry().hub_api, namespace_, name);
  co_return co_await fetch<HubImageDetail>(std::move(url));
}

awaitable<Result<HubTagsResponse>> get_hub_image_tags(std::string namespace_, std::string name,
                                                      std::optional<std::uint32_t> page,
                                                      std::optional<std::uint32_t> page_size) {
  if (auto refused = validate_both(namespace_, name)) co_return std::move(*refused);
  std::string url = hub_tags_url(public_registry().hub_api, namespace_, name, page.value_or(kHubDefaultPage),
                                 page_size.value_or(kHubDefaultPageSize));
  co_return co_await fetch<HubTagsResponse>(std::move(url));
}

}  // namespace registry
