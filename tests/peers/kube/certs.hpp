#pragma once
// Certificates signed by the peers' authority: the server's own and one per
// client-certificate user.
#include <string>
#include <vector>

namespace kube {

// Writes cert_path and key_path (PEM) for a certificate signed by the authority
// in ca_cert/ca_key. `alt_names` is an X.509 subjectAltName value or empty;
// `organisations` become O= entries (the user's groups).
void make_signed_certificate(const std::string& ca_cert, const std::string& ca_key, const std::string& cert_path,
                             const std::string& key_path, const std::string& common_name,
                             const std::vector<std::string>& organisations, const std::string& alt_names, bool server);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data, unsigned mode = 0600);
std::string base64(const std::string& data);
std::string unbase64(const std::string& data);

}  // namespace kube
