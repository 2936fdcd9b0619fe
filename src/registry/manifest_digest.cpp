/*
 * Finds the digest a registry holds for a tag by sending a HEAD request and reading one response
 * header. The parsed reference fixes the base address, which in turn decides the login: a token
 * fetched beforehand for the public registry, or Basic credentials elsewhere. If the https attempt
 * meets no TLS, the engine's registry settings are asked whether that host may be reached over
 * plain HTTP, and the request is repeated there. Transfers run on the blocking pool and report
 * failures as values, so the retry can inspect the first failure before it is given up.
 */
#include "registry/manifest_digest.hpp"

#include "engine/api/system.hpp"
#include "engine/client.hpp"
#include "registry/public_registry.hpp"
#include "util/http.hpp"
#include "util/runtime.hpp"

#include <boost/asio/ip/address.hpp>
#include <fmt/format.h>

#include <algorithm>

namespace registry {

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using dispatch::AppError;
using dispatch::Result;

AppError http_failure(const util::HttpError& e) {
  return AppError::http_request_error(e.what());
}

// One exchange on the blocking pool; the failure comes back as a value.
struct Exchange {
  std::optional<util::HttpResponse> response;
  std::optional<util::HttpError> error;
};

awaitable<Exchange> exchange(util::HttpRequest request) {
  auto work = [request = std::move(request)]() -> Exchange {
    // Options are built anew for each request, so the CA file configured at that moment applies.
    util::HttpOptions options;
    options.timeout = kRegistryRequestLimit;
    if (std::string ca = public_registry().ca_file; !ca.empty()) options.ca_file = std::move(ca);
    try {
      return Exchange{util::http_send(request, options), std::nullopt};
    } catch (const util::HttpError& e) {
      return Exchange{std::nullopt, e};
    }
  };
  co_return co_await runtime::run_blocking(std::move(work));
}

bool success(long status) { return status >= 200 && status <= 299; }

// A header value the digest may be taken from: visible ASCII and tabs only.
bool plain_header_value(std::string_view value) {
  // The cast to unsigned char keeps bytes above 127 from turning negative. A value with such
  // bytes, or with control characters other than tab, is treated by the caller like a missing
  // header.
  return std::all_of(value.begin(), value.end(), [](unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); });
}

awaitable<Result<std::string>> public_registry_token(const std::string& repository,
                                                     const std::optional<RegistryCredentialParams>& credentials) {
  util::HttpRequest request{.method = "GET", .url = token_url(repository), .headers = {}};
  // Without credentials the token is asked for anonymously.
  if (credentials) request.headers.push_back({"Authorization", basic_authorization(*credentials)});
  Exchange answer = co_await exchange(std::move(request));
  if (answer.error) co_return http_failure(*answer.error);
  const util::HttpResponse& r = *answer.response;
  if (!success(r.status))
    co_return AppError::registry_error(fmt::format("Token request failed with {}: {}", util::status_text(r.status), r.body));
  try {
    co_return json_codec::from_json<TokenResponse>(util::parse_json(r.body)).token;
  } catch (const std::exception& e) {
    co_return AppError::http_request_error(fmt::format("error decoding response body: {}", e.what()));
  }
}

// The engine's registry settings; none when they cannot be read.
awaitable<std::optional<engine::RegistryServiceConfig>> engine_registry_config(engine::Client& client) {
  try {
    // Read leniently: only RegistryConfig matters here, whatever else the record holds.
    auto info = co_await client.json(engine::api::system_info_request());
    if (!info.is_object() || !info.contains("RegistryConfig")) co_return std::nullopt;
    co_return engine::read_model<engine::RegistryServiceConfig>(info["RegistryConfig"]);
  } catch (const std::exception&) {
    // Any failure reads as "no settings", so the caller keeps reporting the registry's own failure
    // instead of one from the engine.
    co_return std::nullopt;
  }
}

std::optional<asio::ip::address> literal_address(std::string_view host) {
  boost::system::error_code ec;
  // Only parses the text and never resolves a name, so a host name yields no address.
  auto address = asio::ip::make_address(std::string(host), ec);
  if (ec) return std::nullopt;
  return address;
}

bool inside(const asio::ip::address& address, std::string_view cidr) {
  auto slash = cidr.find('/');
  if (slash == std::string_view::npos) return false;
  auto network = literal_address(cidr.substr(0, slash));
  int bits = 0;
  try {
    bits = std::stoi(std::string(cidr.substr(slash + 1)));
  } catch (const std::exception&) {
    return false;
  }
  // Addresses of different families never match. This also makes both byte lists below equally
  // long, which the shared index relies on.
  if (!network || network->is_v4() != address.is_v4()) return false;
  auto bytes_of = [](const asio::ip::address& a) {
    std::vector<unsigned char> out;
    if (a.is_v4()) {
      auto b = a.to_v4().to_bytes();
      out.assign(b.begin(), b.end());
    } else {
      auto b = a.to_v6().to_bytes();
      out.assign(b.begin(), b.end());
    }
    return out;
  };
  auto a = bytes_of(address), n = bytes_of(*network);
  // The prefix may run from 0 to 32 for IPv4 and to 128 for IPv6; more would read past the bytes.
  // A prefix of 0 skips the loop and matches every address of the family.
  if (bits < 0 || static_cast<std::size_t>(bits) > a.size() * 8) return false;
  for (int i = 0; i < bits; ++i) {
    // Picks bit i counted from the highest: i = 10 gives 0x20 in byte 1.
    unsigned char mask = static_cast<unsigned char>(0x80 >> (i % 8));
    if ((a[i / 8] & mask) != (n[i / 8] & mask)) return false;
  }
  return true;
}

}  // namespace

std::string registry_base_address(const ImageReference& reference) {
  const std::string api_host = public_registry().api_host;
  if (reference.registry == api_host) return "https://" + api_host;
  return reference.registry;
}

bool takes_public_token(std::string_view base) { return base == "https://" + public_registry().api_host; }

std::string manifest_url(std::string_view base, std::string_view repository, std::string_view tag) {
  return fmt::format("{}/v2/{}/manifests/{}", base, repository, tag);
}

std::string token_url(std::string_view repository) {
  const PublicRegistry known = public_registry();
  return fmt::format("{}?service={}&scope=repository:{}:pull", known.token_url, known.token_service, repository);
}

bool engine_allows_plain_http(const engine::RegistryServiceConfig& config, std::string_view host) {
  // Looked up by host and port as written. Only an entry marked not secure decides here; a missing
  // entry or a secure one still leaves the CIDR list to be tried.
  if (config.IndexConfigs)
    if (auto it = config.IndexConfigs->find(std::string(host)); it != config.IndexConfigs->end())
      if (it->second.Secure && !*it->second.Secure) return true;
  std::string_view name = host;
  if (name.starts_with('[')) {
    // "[::1]:5000" gives "::1": the bracket closes at 4, so three characters are taken from 1.
    name = name.substr(1, name.find(']') - 1);
  } else if (auto colon = name.rfind(':'); colon != std::string_view::npos && name.find(':') == colon) {
    // Reached only with a single colon, which must be a port. A bare IPv6 address has several and
    // stays whole.
    name = name.substr(0, colon);
  }
  std::vector<asio::ip::address> addresses;
  if (name == "localhost") {
    // Both loopback addresses are tried, so a CIDR of either family can match.
    addresses = {asio::ip::make_address("127.0.0.1"), asio::ip::make_address("::1")};
  } else if (auto literal = literal_address(name)) {
    addresses.push_back(*literal);
  }
  if (!config.InsecureRegistryCIDRs) return false;
  // A host name other than localhost has left the list empty, so it ends in false.
  for (const auto& address : addresses)
    for (const auto& cidr : *config.InsecureRegistryCIDRs)
      if (inside(address, cidr)) return true;
  return false;
}

awaitable<Result<std::string>> fetch_remote_digest(ImageReference reference,
                                                   std::optional<RegistryCredentialParams> credentials,
                                                   engine::Client* engine) {
  std::string base = registry_base_address(reference);
  std::optional<std::string> authorization;
  // The login goes to the public token service only for the public registry
  // itself: any other host, whatever its name holds, gets its own Basic login.
  if (takes_public_token(base)) {
    auto token = co_await public_registry_token(reference.repository, credentials);
    // Without a token the check ends here, before any manifest request.
    if (!token) co_return std::move(token.error());
    authorization = "Bearer " + token.value();
  } else if (credentials) {
    authorization = basic_authorization(*credentials);
  }

  // Builds the request for a given base, so that the plain HTTP attempt asks for the same manifest
  // with the same headers.
  auto head = [&](const std::string& on) {
    util::HttpRequest request{.method = "HEAD", .url = manifest_url(on, reference.repository, reference.tag),
                              .headers = {{"Accept", std::string(kManifestAccept)}}};
    if (authorization) request.headers.push_back({"Authorization", *authorization});
    return request;
  };
  util::HttpRequest first = head(base);
  Exchange answer = co_await exchange(std::move(first));
  // Only a missing TLS answer leads to the second attempt; other failures, and calls without an
  // engine, go straight to the error below.
  if (answer.error && answer.error->no_tls_answer() && engine && base.starts_with("https://")) {
    std::string host = base.substr(std::string_view("https://").size());
    auto config = co_await engine_registry_config(*engine);
    if (config && engine_allows_plain_http(*config, host)) {
      util::HttpRequest plain = head("http://" + host);
      // Replaces the first answer, so the checks below judge the second attempt. If the engine
      // does not allow plain HTTP, the original failure is still there to report.
      answer = co_await exchange(std::move(plain));
    }
  }
  if (answer.error) co_return http_failure(*answer.error);
  const util::HttpResponse& r = *answer.response;
  if (!success(r.status))
    co_return AppError::registry_error(fmt::format("Registry returned {}: {}", util::status_text(r.status), r.body));
  const util::HttpHeader* digest = r.header("Docker-Content-Digest");
  if (!digest || !plain_header_value(digest->value))
    co_return AppError::registry_error("Missing Docker-Content-Digest header");
  co_return digest->value;
}

}  // namespace registry
