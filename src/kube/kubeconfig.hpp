#pragma once
// Kubeconfig files: reading (UTF-8, or UTF-16 with a byte-order mark), the
// merge of the files KUBECONFIG lists, and the choice of one context. Every
// failure is a KubeconfigError whose text is the message the import dialog
// shows ("failed to load current context: dev", …).
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kube {

class KubeconfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExecConfig {
  std::string api_version;  // of the ExecCredential it prints
  std::string command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
};

struct NamedCluster {
  std::string name;
  std::string server;
  std::string certificate_authority;       // a file; relative paths are resolved against the kubeconfig's folder
  std::string certificate_authority_data;  // base64 of PEM
  bool insecure_skip_tls_verify = false;
  std::string tls_server_name;
  std::string proxy_url;
  bool disable_compression = false;
};

struct NamedUser {
  std::string name;
  std::string client_certificate, client_certificate_data;
  std::string client_key, client_key_data;
  std::string token, token_file;
  std::string username, password;
  std::optional<ExecConfig> exec;
  bool auth_provider = false;  // a legacy auth-provider entry, which this client cannot run
};

struct NamedContext {
  std::string name;
  std::string cluster;
  std::string user;
  std::string namespace_;
};

struct Kubeconfig {
  std::string kind;
  std::string api_version;
  std::string current_context;
  std::vector<NamedCluster> clusters;
  std::vector<NamedUser> users;
  std::vector<NamedContext> contexts;
};

// One file; `path` is used as given ("~" is not expanded).
Kubeconfig read_kubeconfig_file(const std::filesystem::path& path);
// The text of a file (after decoding); `base` resolves relative file names.
Kubeconfig parse_kubeconfig(std::string_view utf8_text, const std::filesystem::path& base = {});
// Bytes as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 LE/BE (told by
// their marks) is converted; fails with "Invalid UTF-8", "Invalid UTF-16 LE"
// or "Invalid UTF-16 BE".
std::string decode_kubeconfig_text(std::string_view bytes);

// Files merged in order: the first file that names an entry (or sets the
// current context) wins, as the kubeconfig convention prescribes.
Kubeconfig merge_kubeconfigs(std::vector<Kubeconfig> files);

// The default lookup: the non-empty entries of KUBECONFIG split at ":",
// merged; else "config" in ".kube" of the home folder.
Kubeconfig read_default_kubeconfig();

// A context and its cluster and user entries.
struct Selection {
  NamedContext context;
  NamedCluster cluster;
  NamedUser user;
};
// `context` absent: the file's current-context.
Selection select_context(const Kubeconfig& config, const std::optional<std::string>& context);

}  // namespace kube
