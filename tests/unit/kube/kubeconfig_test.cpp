// Kubeconfig reading: the reader's messages, text encodings, the KUBECONFIG
// merge and the settings a selection makes.
#include "kube/kubeconfig.hpp"
#include "kube/settings.hpp"
#include "util/base64.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>

namespace kubeconfig_cases {

namespace fs = std::filesystem;

// Gives each test a directory of its own, named after the process and the test, so test processes
// running side by side do not overwrite each other's files. The directory exists before the test
// body starts and is removed after it, even when an assertion has failed.
class KubeconfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kubeconfig-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Binary mode keeps zero bytes and line ends exactly as given, which the encoding tests depend
  // on. The temporary stream closes at the end of its statement, so the content is written out
  // before the path is returned.
  fs::path write(const std::string& name, const std::string& bytes) {
    auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

// Tests reach into this text by position: clusters[0] is dev-cluster, users[0] is dev-user and
// users[1] is exec-user, so a new entry must go after the existing ones. The context "lost" names
// a cluster that is not defined. The server addresses carry a trailing slash and a bracketed IPv6
// host, so that both have to be normalised.
const char* kTwoContexts = R"(apiVersion: v1
kind: Config
current-context: dev
clusters:
- name: dev-cluster
  cluster:
    server: https://127.0.0.1:6443/base/
    insecure-skip-tls-verify: true
    tls-server-name: api.dev
- name: plain
  cluster:
    server: http://[::1]:8080
users:
- name: dev-user
  user:
    token: secret-token
- name: exec-user
  user:
    exec:
      apiVersion: client.authentication.k8s.io/v1
      command: ./plugin
      args: [a, b]
      env: [{name: MODE, value: test}]
contexts:
- name: dev
  context: {cluster: dev-cluster, user: dev-user, namespace: team}
- name: local
  context: {cluster: plain, user: exec-user}
- name: lost
  context: {cluster: nowhere, user: dev-user}
)";

// Writes a byte order mark, then two bytes for each character with the high byte zero: 'a' becomes
// 61 00 in little endian and 00 61 in big endian. This holds for ASCII input only.
std::string utf16(std::string_view ascii, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char c : ascii) {
    if (little) out += c, out += '\0';
    else out += '\0', out += c;
  }
  return out;
}

// Returns a marker instead of an empty string when nothing is thrown, so a missing error shows up
// as a plain mismatch. Exceptions other than KubeconfigError pass through and fail the test on
// their own.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const kube::KubeconfigError& e) {
    return e.what();
  }
  return "(no error)";
}

// The same document in four encodings must give the same config. The checks go as deep as the
// environment of the exec plugin, so a text that was decoded only in part would be noticed.
TEST_F(KubeconfigFiles, ReadsEveryEncodingItAccepts) {
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"plain", kTwoContexts},
           {"bom", std::string("\xEF\xBB\xBF") + kTwoContexts},
           {"le", utf16(kTwoContexts, true)},
           {"be", utf16(kTwoContexts, false)}}) {
    auto config = kube::read_kubeconfig_file(write(name, bytes));
    EXPECT_EQ(config.current_context, "dev") << name;
    ASSERT_EQ(config.contexts.size(), 3u) << name;
    EXPECT_EQ(config.users[1].exec->env[0].second, "test") << name;
  }
}

TEST_F(KubeconfigFiles, ReaderMessages) {
  auto missing = (dir_ / "missing").string();
  // C3 opens a two-byte sequence, and 28 is not a valid continuation byte.
  auto bad_utf8 = write("bad8", "clusters: [\xC3\x28]");
  // The lengths here and on the next file are spelled out because the literals contain a zero
  // byte, where a string built from a plain pointer would end.
  auto bad_le = write("badle", std::string("\xFF\xFE\x00\xD8", 4));  // a lone high surrogate
  auto bad_be = write("badbe", std::string("\xFE\xFF\x00", 3));       // half a unit
  // This one fails as YAML, while the next is valid YAML of the wrong shape; the two must give
  // different messages.
  auto not_yaml = write("notyaml", "clusters: [unclosed");
  auto not_config = write("notconfig", "clusters: 5");
  // A FIFO nobody writes to would hold the read for ever: it is refused unopened.
  auto fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Only the start of each message is fixed, since some go on with details from the YAML parser or
  // the system. The tilde path shows that the reader does not expand a home directory, and the
  // FIFO, device and directory cases each name what stood in place of a regular file.
  struct Case {
    fs::path path;
    std::string expected_prefix;
  } cases[] = {
      {missing, "failed to read kubeconfig from '" + missing + "': No such file or directory"},
      {"", "failed to read kubeconfig from '': "},
      {bad_utf8, "failed to read kubeconfig from '" + bad_utf8.string() + "': Invalid UTF-8"},
      {bad_le, "failed to read kubeconfig from '" + bad_le.string() + "': Invalid UTF-16 LE"},
      {bad_be, "failed to read kubeconfig from '" + bad_be.string() + "': Invalid UTF-16 BE"},
      {not_yaml, "failed to parse kubeconfig YAML: "},
      {not_config, "the structure of the parsed kubeconfig is invalid: "},
      {"~/.kube/config", "failed to read kubeconfig from '~/.kube/config': "},
      {fifo, "failed to read kubeconfig from '" + fifo.string() + "': it is a FIFO, not a regular file"},
      {"/dev/null", "failed to read kubeconfig from '/dev/null': it is a character device, not a regular file"},
      {dir_, "failed to read kubeconfig from '" + dir_.string() + "': Is a directory"},
  };
  for (const auto& c : cases) {
    auto text = message_of([&] { kube::read_kubeconfig_file(c.path); });
    // substr() cuts to whatever is there, so a message shorter than the expected prefix fails the
    // comparison instead of throwing.
    EXPECT_EQ(text.substr(0, c.expected_prefix.size()), c.expected_prefix) << c.path;
  }
}

// Each variant is a copy of the good config with a single thing spoiled, so the message can be
// traced to that change. Without a context argument the file's current context, dev, is used, and
// that is why spoiling clusters[0] is enough.
TEST_F(KubeconfigFiles, SelectionMessages) {
  auto config = kube::parse_kubeconfig(kTwoContexts);
  auto no_current = config;
  no_current.current_context.clear();
  auto no_server = config;
  no_server.clusters[0].server.clear();
  auto bad_server = config;
  bad_server.clusters[0].server = "ftp://x";
  struct Case {
    const kube::Kubeconfig* config;
    std::optional<std::string> context;
    std::string expected;
  } cases[] = {
      {&no_current, std::nullopt, "failed to determine current context"},
      {&config, std::string("prod"), "failed to load current context: prod"},
      {&config, std::string("lost"), "failed to load the cluster of context: lost"},
      {&no_server, std::nullopt, "cluster url is missing on selected cluster"},
      {&bad_server, std::nullopt, "failed to parse cluster url: ftp://x"},
  };
  // The selection and the building of settings run inside one call because either step may throw:
  // an unknown context or cluster stops the first, a missing or unusable server address the
  // second.
  for (const auto& c : cases)
    EXPECT_EQ(message_of([&] { kube::make_client_settings(kube::select_context(*c.config, c.context)); }), c.expected)
        << c.expected;
}

TEST_F(KubeconfigFiles, SettingsOfASelection) {
  auto config = kube::parse_kubeconfig(kTwoContexts, dir_);
  auto dev = kube::make_client_settings(kube::select_context(config, std::nullopt));
  EXPECT_TRUE(dev.server.tls);
  EXPECT_EQ(dev.server.host, "127.0.0.1");
  EXPECT_EQ(dev.server.port, 6443);
  // The trailing slash of /base/ is dropped, so a request path that starts with a slash can be
  // appended without doubling it.
  EXPECT_EQ(dev.server.base_path, "/base");
  EXPECT_TRUE(dev.insecure_skip_tls_verify);
  EXPECT_EQ(dev.tls_server_name, "api.dev");
  EXPECT_EQ(dev.token, "secret-token");
  EXPECT_EQ(dev.default_namespace, "team");

  auto local = kube::make_client_settings(kube::select_context(config, std::string("local")));
  EXPECT_FALSE(local.server.tls);
  // The brackets belong to the URL syntax and are stripped; the host is the bare address.
  EXPECT_EQ(local.server.host, "::1");
  EXPECT_EQ(local.server.port, 8080);
  // The context "local" sets no namespace, so the fallback applies.
  EXPECT_EQ(local.default_namespace, "default");
  ASSERT_TRUE(local.exec);
  EXPECT_EQ(local.exec->args, (std::vector<std::string>{"a", "b"}));
}

// Unusable certificate material must stop the settings from being built, even though dev-user also
// has a token and the cluster skips TLS verification.
TEST_F(KubeconfigFiles, CertificateMaterialThatCannotBeUsed) {
  auto base = kube::parse_kubeconfig(kTwoContexts, dir_);
  // Works on a fresh copy for each call, so one change does not leak into the next check. The
  // entries handed over are the ones the current context dev selects; changing others would have
  // no effect.
  auto with = [&](auto change) {
    auto c = base;
    change(c.clusters[0], c.users[0]);
    return message_of([&] { kube::make_client_settings(kube::select_context(c, std::nullopt)); });
  };
  EXPECT_EQ(with([&](auto& cl, auto&) { cl.certificate_authority = (dir_ / "none.crt").string(); }),
            "failed to load certificate authority");
  // Data that is not base64 fails at loading, like a missing file. The next check passes the
  // base64 step and fails only when no certificate is found in the result, hence its different
  // message.
  EXPECT_EQ(with([](auto& cl, auto&) { cl.certificate_authority_data = "not base64!"; }), "failed to load certificate authority");
  // The fixed part of the message is 41 characters long; what follows the colon is left open.
  EXPECT_EQ(with([](auto& cl, auto&) { cl.certificate_authority_data = util::base64_encode("no pem here"); })
                .substr(0, 41),
            "failed to parse PEM-encoded certificates:");
  EXPECT_EQ(with([&](auto&, auto& u) { u.client_certificate = (dir_ / "none.crt").string(); }),
            "failed to load client certificate");
  EXPECT_EQ(with([&](auto&, auto& u) { u.client_key_data = util::base64_encode("garbage"); }), "failed to load client key");
}

// A relative path is joined to the directory of the kubeconfig, not to the working directory. No
// token.txt is created here, so reading the kubeconfig resolves the path without needing the file.
TEST_F(KubeconfigFiles, RelativeFilesAreReadBesideTheKubeconfig) {
  auto config = kube::read_kubeconfig_file(write("cfg", "users:\n- name: u\n  user: {tokenFile: token.txt}\n"));
  EXPECT_EQ(config.users[0].token_file, (dir_ / "token.txt").string());
}

TEST(KubeconfigMerge, FirstFileToNameAnEntryWins) {
  auto a = kube::parse_kubeconfig("kind: Config\napiVersion: v1\nclusters:\n- name: c\n  cluster: {server: https://a}\n");
  auto b = kube::parse_kubeconfig(
      "kind: Config\napiVersion: v1\ncurrent-context: x\nclusters:\n- name: c\n  cluster: {server: https://b}\n- name: d\n  cluster: {server: https://d}\n");
  auto merged = kube::merge_kubeconfigs({a, b});
  EXPECT_EQ(merged.current_context, "x");
  ASSERT_EQ(merged.clusters.size(), 2u);
  EXPECT_EQ(merged.clusters[0].server, "https://a");
  EXPECT_EQ(merged.clusters[1].name, "d");

  auto other_kind = kube::parse_kubeconfig("kind: Other\n");
  auto other_version = kube::parse_kubeconfig("apiVersion: v2\n");
  // Each odd config sets just one of the two header fields. A field that is absent does not count
  // as a mismatch, otherwise the second check would complain about the kind first.
  EXPECT_EQ(message_of([&] { kube::merge_kubeconfigs({a, other_kind}); }), "kubeconfigs with mismatching kind cannot be merged");
  EXPECT_EQ(message_of([&] { kube::merge_kubeconfigs({a, other_version}); }),
            "kubeconfigs with mismatching api version cannot be merged");
}

// Neither file is enough by itself: the first has the context and the second its cluster. The
// selection can therefore succeed only after the merge. The context names no user, which is
// allowed.
TEST_F(KubeconfigFiles, KubeconfigListIsMergedInOrder) {
  auto first = write("first", "kind: Config\ncurrent-context: one\ncontexts:\n- name: one\n  context: {cluster: c}\n");
  auto second = write("second", "kind: Config\nclusters:\n- name: c\n  cluster: {server: 'https://10.0.0.1'}\n");
  // The doubled colon leaves an empty entry in the list, which must be skipped rather than read as
  // a file with an empty name.
  std::string list = first.string() + "::" + second.string();
  ::setenv("KUBECONFIG", list.c_str(), 1);
  // The environment belongs to the whole process, so the variable is set just around this call and
  // cleared before the check; otherwise later tests in the same process would see it.
  auto settings = kube::load_client_settings(std::nullopt, std::nullopt);
  ::unsetenv("KUBECONFIG");
  EXPECT_EQ(settings.server.host, "10.0.0.1");
}

TEST(ProxySettings, NoProxyExemptsTheServer) {
  struct Case {
    std::string list, host;
    std::uint16_t port;
    bool exempt;
  } cases[] = {
      {"", "127.0.0.1", 6443, false},
      {"*", "anything", 1, true},
      {"localhost,127.0.0.1", "127.0.0.1", 6443, true},
      {"127.0.0.0/8", "127.0.0.5", 6443, true},
      {"10.0.0.0/8", "127.0.0.5", 6443, false},
      {".example.com", "api.example.com", 443, true},
      {"example.com", "api.example.com", 443, true},
      {"example.com", "badexample.com", 443, false},
      {"example.com:8443", "example.com", 443, false},
      {"example.com:443", "example.com", 443, true},
      {"::1", "::1", 6443, true},
      {"fd00::/8", "fd12::3", 6443, true},
      {"[::1]:6443", "::1", 6443, true},
      {"[::1]:443", "::1", 6443, false},
      // A port that is no number matches no port, bracketed or not, and the list goes on.
      {"[::1]:abc,other", "::1", 6443, false},
      {"[::1]:99999999999999999999", "::1", 6443, false},
      {"example.com:abc", "example.com", 443, false},
      {"example.com:443x", "example.com", 443, false},
      {"example.com:", "example.com", 443, false},
      {"[::1]:x,::1", "::1", 6443, true},
      // White space around an entry is no part of it: blanks, and Unicode's (a no-break space here).
      {"other, \t127.0.0.1 \r\n", "127.0.0.1", 6443, true},
      {"other,\u00a0127.0.0.1\v", "127.0.0.1", 6443, true},
  };
  for (const auto& c : cases) EXPECT_EQ(kube::proxy_exempt(c.list, c.host, c.port), c.exempt) << c.list << " " << c.host;
}

// NO_PROXY limits the proxy taken from the environment, while a proxy-url set on the cluster is
// used regardless.
TEST(ProxySettings, EnvironmentProxyHonoursNoProxyButTheClustersOwnDoesNot) {
  auto config = kube::parse_kubeconfig(
      "current-context: k\nclusters:\n- name: c\n  cluster: {server: 'https://127.0.0.1:6443'}\ncontexts:\n- name: k\n  context: {cluster: c}\n");
  ::setenv("HTTPS_PROXY", "http://proxy.local:3128", 1);
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  // The environment is read during this call, so the same config gives different settings once
  // NO_PROXY is cleared. Both results are kept and checked after the variables are gone, which
  // keeps a failed assertion from leaving them set.
  auto exempt = kube::make_client_settings(kube::select_context(config, std::nullopt));
  ::unsetenv("NO_PROXY");
  auto proxied = kube::make_client_settings(kube::select_context(config, std::nullopt));
  ::unsetenv("HTTPS_PROXY");
  EXPECT_FALSE(exempt.proxy);
  ASSERT_TRUE(proxied.proxy);
  EXPECT_EQ(proxied.proxy->host, "proxy.local");
  EXPECT_EQ(proxied.proxy->port, 3128);

  // The server address is still on the NO_PROXY list here, and HTTPS_PROXY is no longer set, so
  // the proxy can only come from the cluster entry.
  config.clusters[0].proxy_url = "http://own:1";
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  auto own = kube::make_client_settings(kube::select_context(config, std::nullopt));
  ::unsetenv("NO_PROXY");
  ASSERT_TRUE(own.proxy);
  EXPECT_EQ(own.proxy->host, "own");

  // A proxy address that cannot be parsed is an error; the settings do not fall back to a direct
  // connection.
  config.clusters[0].proxy_url = "http://bad:port";
  EXPECT_EQ(message_of([&] { kube::make_client_settings(kube::select_context(config, std::nullopt)); }),
            "failed to parse proxy url: http://bad:port");
}

}  // namespace kubeconfig_cases
