/*
 * Sends a GET without extra headers, filling in the application's User-Agent when the caller's
 * options name none.
 */
#include "shell/http_client.hpp"

namespace shell {

HttpResponse http_get(const std::string& url, const HttpOptions& options) {
  HttpOptions with_agent = options;
  if (!with_agent.user_agent) with_agent.user_agent = "Tarnowick";
  return util::http_send(util::HttpRequest{.method = "GET", .url = url, .headers = {}}, with_agent);
}

}  // namespace shell
