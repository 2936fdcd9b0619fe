#pragma once
// What a client needs to reach one cluster, made from a kubeconfig selection:
// the server, TLS material in memory, the credentials and the proxy.
#include "kube/kubeconfig.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kube {

struct Url {
  bool tls = true;
  std::string host;  // a name or an address (IPv6 without brackets)
  std::uint16_t port = 443;
  std::string base_path;  // "" or "/prefix" without a trailing "/"
  std::string userinfo;   // "user:password" of a proxy URL, still percent-encoded
};

// "https://host[:port][/path]" or "http://…"; nothing back for anything else.
std::optional<Url> parse_url(std::string_view text);

// Whether NO_PROXY-style `list` ("*", names, ".suffix" or "suffix" for a
// domain and its subdomains, addresses, CIDR ranges, each optionally with
// ":port") exempts host:port from the proxy.
bool proxy_exempt(std::string_view list, std::string_view host, std::uint16_t port);

struct ClientSettings {
  Url server;
  std::string server_text;  // as written, for messages
  std::string ca_pem;       // empty: the system's trusted authorities
  bool insecure_skip_tls_verify = false;
  std::string tls_server_name;
  std::string client_cert_pem, client_key_pem;
  std::string token;
  std::string token_file;
  std::optional<std::pair<std::string, std::string>> basic;
  std::optional<ExecConfig> exec;
  bool auth_provider = false;
  std::optional<Url> proxy;
  bool disable_compression = false;
  std::string default_namespace = "default";
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds read_timeout{std::chrono::seconds(295)};
};

// Throws KubeconfigError with the reader's message. The proxy is the
// cluster's proxy-url, else HTTPS_PROXY, else https_proxy (empty values
// ignored); a proxy from the environment is not used for a server that
// NO_PROXY (else no_proxy) exempts.
ClientSettings make_client_settings(const Selection& selection);

// The kubeconfig read (the file given, else the default lookup), the context
// chosen (the given one, else the file's current-context) and its settings
// made. Throws KubeconfigError.
ClientSettings load_client_settings(const std::optional<std::string>& context,
                                    const std::optional<std::filesystem::path>& kubeconfig);

}  // namespace kube
