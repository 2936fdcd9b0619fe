/*
 * Sets up, logs in and tears down SSH sessions through libssh. connect puts the new handle into an
 * SshSession at once, sets the options, opens the connection, has verify_host_key compare the
 * server's key with the recorded one, and only then returns the session. login comes after that
 * and reports a refusal as a LoginOutcome, whereas connect throws ConnectError. Keys are freed
 * through KeyPtr, the session in its destructor.
 */
#include "forward/ssh_session.hpp"

#include "forward/known_hosts.hpp"
#include "util/log.hpp"

#include <fmt/format.h>

#include <memory>

namespace forward {

namespace {

constexpr const char* kKeyExchange =
    "curve25519-sha256,curve25519-sha256@libssh.org,diffie-hellman-group-exchange-sha256,"
    "diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,diffie-hellman-group14-sha256";
// The three RSA names differ in the signature hash; ssh-rsa, with SHA-1, comes last.
constexpr const char* kHostKeys =
    "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256,ssh-rsa";
constexpr const char* kCiphers =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
// Matters for the aes-ctr ciphers only: chacha20-poly1305 and aes256-gcm authenticate the data
// themselves.
constexpr const char* kMacs =
    "hmac-sha2-512-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512,hmac-sha2-256,"
    "hmac-sha1-etm@openssh.com,hmac-sha1";
// The client's first name that the server also offers wins, so zlib is used only when the server
// does not offer none.
constexpr const char* kCompression = "none,zlib,zlib@openssh.com";

struct KeyFree {
  void operator()(ssh_key k) const { ssh_key_free(k); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

// The value is an untyped pointer: it must point to the type libssh expects for the option, such
// as long for the timeout, and the compiler cannot check that.
void set_option(ssh_session s, ssh_options_e option, const void* value, const char* what) {
  if (ssh_options_set(s, option, value) != SSH_OK)
    throw ConnectError(false, fmt::format("invalid SSH option {}: {}", what, ssh_get_error(s)));
}

// Rounds up, as libssh gets the timeout in whole seconds: 1500 ms gives 2, and 1 ms gives 1 where
// truncation would give 0.
long seconds_up(std::chrono::milliseconds ms) {
  return static_cast<long>((ms.count() + 999) / 1000);
}

std::string fingerprint_of(ssh_key key) {
  unsigned char* hash = nullptr;
  size_t len = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) != SSH_OK) return {};
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len);
  ssh_clean_pubkey_hash(&hash);
  if (!text) return {};
  std::string out(text);
  ssh_string_free_char(text);
  return out;
}

HostKey host_key_of(ssh_key key) {
  char* b64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK || !b64) throw ConnectError(false, "unreadable server key");
  HostKey out{ssh_key_type_to_char(ssh_key_type(key)), b64};
  ssh_string_free_char(b64);
  return out;
}

// Refuses a server whose key differs from the one on file; records a first key.
void verify_host_key(ssh_session s, const SshHost& host, const ForwardSettings& settings) {
  ssh_key raw = nullptr;
  if (ssh_get_server_publickey(s, &raw) != SSH_OK) throw ConnectError(false, "Unknown server key");
  KeyPtr key(raw);
  const HostKey offered = host_key_of(key.get());
  auto file = known_hosts_file(settings);
  // With no place to record keys, a changed key could not be noticed later, so the connection is
  // refused.
  if (!file) throw ConnectError(false, "Unknown server key");
  HostKeyCheck check;
  try {
    check = check_host_key(*file, host.address, host.port, offered);
  } catch (const KnownHostsError& e) {
    logging::error(kSshLog, "cannot record the host key of {}: {}", known_hosts_name(host.address, host.port),
                   e.what());
    throw ConnectError(false, "Unknown server key");
  }
  switch (check.verdict) {
    case HostKeyVerdict::known: return;
    case HostKeyVerdict::recorded:
      logging::info(kSshLog, "recorded the host key of {} ({} {}) in {}", known_hosts_name(host.address, host.port),
                    offered.type, fingerprint_of(key.get()), file->string());
      return;
    case HostKeyVerdict::changed:
      // The exception keeps the short text; both fingerprints and the file go to the log alone.
      // check.recorded has to be set with this verdict.
      logging::warn(kSshLog, "host key of {} differs from the recorded one: recorded {} {}, offered {} {}; see {}",
                    known_hosts_name(host.address, host.port), check.recorded->type,
                    key_fingerprint(*check.recorded), offered.type, fingerprint_of(key.get()), file->string());
      throw ConnectError(false, "Unknown server key");
  }
}

}  // namespace

std::string key_fingerprint(const HostKey& key) {
  ssh_key raw = nullptr;
  if (ssh_pki_import_pubkey_base64(key.base64.c_str(), ssh_key_type_from_name(key.type.c_str()), &raw) != SSH_OK)
    return {};
  KeyPtr owned(raw);
  return fingerprint_of(owned.get());
}

SshSession SshSession::connect(const SshHost& host, const ForwardSettings& settings) {
  ssh_session s = ssh_new();
  if (!s) throw ConnectError(false, "cannot create an SSH session");
  // Owns the handle from here, so each throw below also frees it.
  SshSession session(s);

  const unsigned int port = host.port;
  const long timeout = seconds_up(settings.connect_timeout);
  const uint64_t rekey_bytes = 1ull << 30;
  const uint32_t rekey_seconds = 3600;
  const int no = 0;
  const int log_level = SSH_LOG_NOLOG;
  auto file = known_hosts_file(settings);
  // Without a path libssh would use its default files, such as the user's own known_hosts.
  // /dev/null keeps them out, and verify_host_key later refuses the connection when it finds no
  // file either.
  const std::string known = file ? file->string() : std::string("/dev/null");

  set_option(s, SSH_OPTIONS_LOG_VERBOSITY, &log_level, "log level");
  // Has to be off before ssh_connect, which otherwise reads the SSH config files.
  set_option(s, SSH_OPTIONS_PROCESS_CONFIG, &no, "config");
  set_option(s, SSH_OPTIONS_HOST, host.address.c_str(), "host");
  set_option(s, SSH_OPTIONS_PORT, &port, "port");
  set_option(s, SSH_OPTIONS_USER, host.username.c_str(), "user");
  set_option(s, SSH_OPTIONS_TIMEOUT, &timeout, "timeout");
  set_option(s, SSH_OPTIONS_KNOWNHOSTS, known.c_str(), "known hosts");
  set_option(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, known.c_str(), "global known hosts");
  set_option(s, SSH_OPTIONS_KEY_EXCHANGE, kKeyExchange, "key exchange");
  set_option(s, SSH_OPTIONS_HOSTKEYS, kHostKeys, "host keys");
  set_option(s, SSH_OPTIONS_CIPHERS_C_S, kCiphers, "ciphers");
  set_option(s, SSH_OPTIONS_CIPHERS_S_C, kCiphers, "ciphers");
  set_option(s, SSH_OPTIONS_HMAC_C_S, kMacs, "macs");
  set_option(s, SSH_OPTIONS_HMAC_S_C, kMacs, "macs");
  set_option(s, SSH_OPTIONS_COMPRESSION_C_S, kCompression, "compression");
  set_option(s, SSH_OPTIONS_COMPRESSION_S_C, kCompression, "compression");
  set_option(s, SSH_OPTIONS_REKEY_DATA, &rekey_bytes, "rekey data");
  set_option(s, SSH_OPTIONS_REKEY_TIME, &rekey_seconds, "rekey time");
  const int no_delay = settings.no_delay ? 1 : 0;
  set_option(s, SSH_OPTIONS_NODELAY, &no_delay, "nodelay");

  const auto started = std::chrono::steady_clock::now();
  if (ssh_connect(s) != SSH_OK) {
    // ssh_connect returns the same error code for a timeout and a refusal, so the elapsed time
    // decides. A refusal after 20 ms is no timeout. With a limit of 1500 ms libssh is told 2 s, so
    // the rounding up keeps a real timeout from being taken for a refusal.
    const bool timed_out = std::chrono::steady_clock::now() - started >= settings.connect_timeout;
    throw ConnectError(timed_out, ssh_get_error(s));
  }
  verify_host_key(s, host, settings);
  // Later blocking steps (login, channel set-up) get their own limit.
  const long op_timeout = seconds_up(settings.operation_timeout);
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &op_timeout);
  return session;
}

SshSession::~SshSession() {
  // Null after a move, when the new owner does the cleanup.
  if (!session_) return;
  ssh_disconnect(session_);
  ssh_free(session_);
}

std::string SshSession::last_error() const { return ssh_get_error(session_); }

LoginOutcome SshSession::login(const SshHost& host) {
  using Kind = LoginOutcome::Kind;
  if (host.login.method == SshLogin::Method::password) {
    // The null user name makes libssh take the one set by SSH_OPTIONS_USER in connect.
    int rc = ssh_userauth_password(session_, nullptr, host.login.secret.c_str());
    if (rc == SSH_AUTH_SUCCESS) return {};
    // Partial means the server accepted the password but wants another method as well; the host
    // has only one, so it counts as refused.
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL) return {Kind::password_refused, {}};
    return {Kind::password_error, last_error()};
  }
  ssh_key raw = nullptr;
  // No passphrase: an encrypted key fails here, before the server hears of it.
  if (ssh_pki_import_privkey_base64(host.login.secret.c_str(), nullptr, nullptr, nullptr, &raw) != SSH_OK || !raw)
    return {Kind::key_undecodable, "not an unencrypted private key in a supported format"};
  KeyPtr key(raw);
  // libssh picks rsa-sha2-512 or rsa-sha2-256 for an RSA key from the
  // signature algorithms the server announced, and the key's own otherwise.
  int rc = ssh_userauth_publickey(session_, nullptr, key.get());
  if (rc == SSH_AUTH_SUCCESS) return {};
  if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL) return {Kind::key_refused, {}};
  return {Kind::key_error, last_error()};
}

}  // namespace forward
