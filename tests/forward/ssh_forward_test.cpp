// SSH forwards against the peers' sshd: logins, recorded host keys, socket
// discovery, the forward's stages, reuse, stop, and a forward that keeps
// serving when one connection's channel is refused or the host falls idle.
#include "ssh_forward_fixture.hpp"

#include "../unit/recording_page.hpp"

#include "engine/client.hpp"
#include "forward/forward_client.hpp"
#include "forward/remote_command.hpp"
#include "forward/ssh_session.hpp"
#include "state/client_registry.hpp"
#include "state/idle_forward_reaper.hpp"

#include <sys/un.h>

namespace ssh_forward_cases {

using namespace ssh_test;
using engine_test::run;
using testing_support::RecordingPage;

class SshForward : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = forward::ForwardSettings{};
    // Only the silent host waits out a limit; the rest keep their defaults so a busy machine
    // does not turn a slow login into a failure.
    s.connect_timeout = 5s;
    s.known_hosts = dir.path / "known_hosts";
    forward::set_settings(s);
  }
  void TearDown() override { forward::set_settings({}); }

  struct Outcome {
    bool ok = false;
    std::string rejection;               // {type, message} of a rejected call
    std::vector<std::string> messages;   // compact JSON of each channel message
  };
  Outcome connect(state::ForwardType client) {
    auto page = std::make_shared<RecordingPage>();
    auto channel = std::make_shared<dispatch::Channel>(page, 1);
    auto result = run(commands::socket_forward(app, std::move(client), channel));
    Outcome out;
    out.ok = result.ok();
    if (!result.ok()) out.rejection = dispatch::serialize_app_error(result.error()).dump();
    for (const auto& d : page->deliveries())
      if (d.payload.contains("message")) out.messages.push_back(d.payload["message"].dump());
    return out;
  }
  static std::string status(const char* s) { return std::string(R"({"success":true,"data":{"status":")") + s + "\"}}"; }
  std::vector<std::string> full_road() {
    return {status("init"),      status("authenticating"), status("authenticated"),
            status("connecting"), status("connected"),      status("forwarding")};
  }
  state::DockerClient current() { return run(state::get_current_client(app)).value(); }
  bool has_forward(const std::string& key) {
    auto maps = app.clients->try_lock();
    return (*maps)->forwards.contains(key);
  }
  std::shared_ptr<state::ForwardHandle> forward_of(const std::string& key) {
    auto maps = app.clients->try_lock();
    auto it = (*maps)->forwards.find(key);
    return it == (*maps)->forwards.end() ? nullptr : it->second;
  }
  // The engine behind the current connection answers.
  void expect_engine_answers() {
    auto engine = run(state::get_docker_client(app));
    ASSERT_TRUE(engine.ok()) << engine.error().display();
    auto containers = run(engine.value()->json({.path = "/containers/json"}));
    EXPECT_TRUE(containers.is_array());
  }

  TempDir dir;
  state::AppState app = state::make_app_state();
};

TEST_F(SshForward, PasswordLoginForwardsTheEngineAndRecordsTheHostKey) {
  SSH_PEER_OR_SKIP(peer);
  // An sshd of this test's own, so its log holds only this test's logins.
  SshdVariant sshd(peer, dir.path, "");
  auto config = remote_config(peer, sshd.port, password_auth(peer.password));
  const std::string key = forward::forward_client_key({peer.user, peer.host, sshd.port});
  auto out = connect(config);
  ASSERT_TRUE(out.ok) << out.rejection;
  EXPECT_EQ(out.messages, full_road());
  const state::DockerClient now_current = current();
  auto* remote = std::get_if<state::RemoteClient>(&now_current);
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(remote->host_id, key);
  expect_engine_answers();
  auto context = run(state::get_runtime_context(app));
  ASSERT_TRUE(context.ok());
  EXPECT_EQ(context.value().detected_kind, state::DetectedRuntimeKind::docker);

  const std::string find = "ssh-keygen -F '[127.0.0.1]:" + std::to_string(sshd.port) + "' -f " +
                           (dir.path / "known_hosts").string() + " >/dev/null";
  EXPECT_EQ(std::system(find.c_str()), 0) << "the first connection records the host key";

  // A second call for a forwarding host: one message and no new login.
  const int logins = count_of(read_file(sshd.log), "Accepted ");
  auto again = connect(config);
  ASSERT_TRUE(again.ok) << again.rejection;
  EXPECT_EQ(again.messages, std::vector<std::string>{status("forwarding")});
  EXPECT_EQ(count_of(read_file(sshd.log), "Accepted "), logins);

  // Another password for the same user, host and port is a login of its own: refused, and the
  // forward in use stays, still current.
  auto wrong = connect(remote_config(peer, sshd.port, password_auth("not-it")));
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.rejection, R"({"type":"Other","message":"Authentication (with password) failed"})");
  EXPECT_TRUE(has_forward(key));
  const state::DockerClient still_current = current();
  ASSERT_NE(std::get_if<state::RemoteClient>(&still_current), nullptr);
  EXPECT_EQ(std::get<state::RemoteClient>(still_current).host_id, key);
  expect_engine_answers();

  // unforward stops it and frees its port, whatever password it is given.
  const std::uint16_t port = forward_of(key)->try_lock().value()->local_port();
  run(commands::unforward(app, remote_config(peer, sshd.port, password_auth(""))));
  EXPECT_FALSE(has_forward(key));
  bool freed = false;
  for (int i = 0; i < 200 && !freed; ++i, std::this_thread::sleep_for(10ms)) freed = !accepts(port);
  EXPECT_TRUE(freed) << "the forward's listener closes";
}

TEST_F(SshForward, KeyLoginsWithExplicitAndDiscoveredSockets) {
  SSH_PEER_OR_SKIP(peer);
  struct Case {
    const char* name;
    state::Authentication auth;
    std::optional<std::string> socket;
  } cases[] = {
      {"ed25519, explicit socket", key_auth(peer.key), peer.docker_sock},
      {"rsa, explicit socket", key_auth(peer.rsa_key), peer.docker_sock},
  };
  for (auto& c : cases) {
    auto config = remote_config(peer, peer.port, c.auth);
    config.socket_path = c.socket;
    config.socket_path_explicit = c.socket.has_value();
    auto out = connect(config);
    ASSERT_TRUE(out.ok) << c.name << ": " << out.rejection;
    EXPECT_EQ(out.messages, full_road()) << c.name;
    expect_engine_answers();
    run(commands::unforward(app, config));
  }
}

TEST_F(SshForward, DiscoveryFindsTheUsersPodmanSocket) {
  SSH_PEER_OR_SKIP(peer);
  auto podman = engine_test::env("TARNOWICK_TEST_PODMAN_SOCK");
  if (!podman) GTEST_SKIP() << "the podman peer is not up";
  // Without PAM the session has no XDG_RUNTIME_DIR: discovery falls back to `id -u`.
  const passwd* user = ::getpwnam(peer.user.c_str());
  ASSERT_NE(user, nullptr);
  const fs::path run_dir = fs::path("/run/user") / std::to_string(user->pw_uid);
  const bool made_run_dir = !fs::exists(run_dir);
  fs::create_directories(run_dir / "podman");
  fs::permissions(run_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(run_dir / "podman", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  {
    UnixRelay relay(run_dir / "podman" / "podman.sock", *podman);
    SshdVariant sshd(peer, dir.path, "");
    auto config = remote_config(peer, sshd.port, password_auth(peer.password));
    config.socket_path = std::nullopt;
    config.socket_path_explicit = false;
    config.runtime_preference = state::RuntimePreference::podman;
    auto out = connect(config);
    ASSERT_TRUE(out.ok) << out.rejection;
    EXPECT_EQ(out.messages, full_road());
    expect_engine_answers();
    auto context = run(state::get_runtime_context(app));
    ASSERT_TRUE(context.ok());
    EXPECT_EQ(context.value().detected_kind, state::DetectedRuntimeKind::podman);
    EXPECT_EQ(context.value().compose_disabled_reason, std::optional<std::string>("podman_runtime"));
    run(commands::unforward(app, config));
  }
  if (made_run_dir) fs::remove_all(run_dir);
}

// A command may close its output well before it exits; its exit status still decides.
TEST_F(SshForward, RemoteCommandsAreJudgedByTheirExitNotTheirOutput) {
  SSH_PEER_OR_SKIP(peer);
  const forward::SshHost host{peer.user, peer.host, peer.port, {forward::SshLogin::Method::password, peer.password}};
  auto session = forward::SshSession::connect(host, forward::settings());
  ASSERT_EQ(session.login(host).kind, forward::LoginOutcome::Kind::accepted);
  struct Case {
    const char* command;
    std::string result;  // the output, or the error's text
  };
  const Case cases[] = {
      {"printf ok", "ok"},
      {"printf ok; exec >&- 2>&-; sleep 1", "ok"},
      {"exec >&- 2>&-; sleep 1; exit 3", "remote command `exec >&- 2>&-; sleep 1; exit 3` exited with status 3"},
      {"printf oops >&2; exec >&- 2>&-; sleep 1; exit 4",
       "remote command `printf oops >&2; exec >&- 2>&-; sleep 1; exit 4` exited with status 4: oops"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = forward::run_remote_command(session, c.command, forward::settings());
    } catch (const forward::RemoteCommandError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.result) << c.command;
  }
}

TEST_F(SshForward, FailuresBeforeAnyForward) {
  SSH_PEER_OR_SKIP(peer);
  SilentListener silent;
  auto with = [&](std::uint16_t port, state::Authentication auth, std::optional<std::string> socket = std::nullopt) {
    auto c = remote_config(peer, port, std::move(auth));
    c.socket_path = socket;
    c.socket_path_explicit = socket.has_value();
    return c;
  };
  const std::string marker = (dir.path / "pwned").string();
  struct Case {
    const char* name;
    state::RemoteClientConfig config;
    std::string rejection;
  } cases[] = {
      {"wrong password", with(peer.port, password_auth("not-it")),
       R"({"type":"Other","message":"Authentication (with password) failed"})"},
      {"secret not base64", with(peer.port, state::Authentication::password("%%%")),
       R"({"type":"DecodeError","message":"the secret is not valid base64"})"},
      {"secret not UTF-8", with(peer.port, state::Authentication::password(util::base64_encode("\xff\xfe"))),
       R"({"type":"InvalidUtf8","message":"the decoded secret is not valid UTF-8"})"},
      {"garbage key", with(peer.port, key_auth("-----BEGIN OPENSSH PRIVATE KEY-----\nnope\n")),
       R"({"type":"Other","message":"Failed to decode secret key: not an unencrypted private key in a supported format"})"},
      {"host that never answers", with(silent.port, password_auth(peer.password)),
       R"({"type":"Other","message":"SSH connection timeout"})"},
      {"no socket at the explicit path", with(peer.port, password_auth(peer.password), "/nonexistent.sock"),
       R"({"type":"Other","message":"remote command `test -S '/nonexistent.sock'` exited with status 1"})"},
      {"a path is one word for the shell", with(peer.port, password_auth(peer.password), "x'; touch " + marker + "; '"),
       ""},
  };
  for (auto& c : cases) {
    auto out = connect(c.config);
    EXPECT_FALSE(out.ok) << c.name;
    if (!c.rejection.empty()) {
      EXPECT_EQ(out.rejection, c.rejection) << c.name;
    }
    EXPECT_TRUE(out.messages.empty()) << c.name;
    EXPECT_FALSE(has_forward(forward::forward_client_key({peer.user, peer.host, c.config.port}))) << c.name;
  }
  EXPECT_FALSE(fs::exists(marker)) << "nothing ran on the host";
}

TEST_F(SshForward, AChangedHostKeyIsRefusedBeforeAnyLogin) {
  SSH_PEER_OR_SKIP(peer);
  // An sshd with a key of its own, on a port whose recorded key is the peers' sshd's.
  SshdVariant rekeyed(peer, dir.path, "", true);
  std::string line = read_file(*engine_test::env("TARNOWICK_TEST_SSH_KNOWN_HOSTS"));
  std::ofstream(dir.path / "known_hosts") << "[127.0.0.1]:" << rekeyed.port << line.substr(line.find(' '));
  auto out = connect(remote_config(peer, rekeyed.port, password_auth(peer.password)));
  EXPECT_EQ(out.rejection, R"({"type":"Other","message":"Unknown server key"})");
  std::this_thread::sleep_for(100ms);
  const std::string log = read_file(rekeyed.log);
  EXPECT_EQ(count_of(log, "Accepted "), 0);
  EXPECT_EQ(count_of(log, "Failed "), 0) << "no secret reached the server";
  EXPECT_EQ(count_of(read_file(dir.path / "known_hosts"), "ssh-ed25519"), 1) << "the refused key is not recorded";
}

// A forward of our own, read to forwarding and then left without a reader.
struct RunningForward {
  std::optional<forward::ForwardClient> client;
  std::vector<std::string> seen;
  bool start(forward::SshHost host) {
    client.emplace(forward::select_local_port(std::move(host)));
    auto rx = client->start();
    for (;;) {
      auto m = run(rx.receive());
      if (!m) return false;
      if (auto* e = std::get_if<forward::ForwardError>(&*m)) {
        seen.push_back(e->message());
        return false;
      }
      auto s = std::get<forward::ForwardStatus>(*m);
      seen.emplace_back(forward::status_name(s));
      if (s == forward::ForwardStatus::forwarding) return true;
    }
  }
  bool engine_answers() {
    try {
      auto engine = engine::Client::open(client->local_endpoint(), {});
      run(engine->ping(std::chrono::milliseconds(5000)));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
};

forward::SshHost forward_host(const SshPeer& peer, std::uint16_t port, std::string socket) {
  forward::SshHost h;
  h.username = peer.user;
  h.address = peer.host;
  h.port = port;
  h.login = {forward::SshLogin::Method::password, peer.password};
  h.socket_path = std::move(socket);
  h.socket_path_explicit = true;
  return h;
}

TEST_F(SshForward, ARefusedChannelDoesNotEndTheForward) {
  SSH_PEER_OR_SKIP(peer);
  const fs::path link = dir.path / "engine.sock";
  fs::create_symlink(peer.docker_sock, link);
  RunningForward fwd;
  ASSERT_TRUE(fwd.start(forward_host(peer, peer.port, link.string())));
  EXPECT_TRUE(fwd.engine_answers());
  fs::remove(link);
  EXPECT_FALSE(fwd.engine_answers()) << "the socket is gone: this connection's channel is refused";
  fs::create_symlink(peer.docker_sock, link);
  EXPECT_TRUE(fwd.engine_answers()) << "the forward kept serving";
  EXPECT_EQ(fwd.client->current_status(), forward::ForwardStatus::forwarding);
  fwd.client->stop_forward();
  EXPECT_THROW(fwd.client->stop_forward(), forward::ForwardClientError);
}

TEST_F(SshForward, SetUpFailuresOfTheForwardItself) {
  SSH_PEER_OR_SKIP(peer);
  SshdVariant no_streamlocal(peer, dir.path, "AllowStreamLocalForwarding no");
  SilentListener silent;
  // A root-only socket: `test -S` passes, the test user cannot connect.
  const fs::path root_only = dir.path / "root.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, root_only.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::listen(fd, 4);
  ::chmod(root_only.c_str(), 0600);

  struct Case {
    const char* name;
    forward::SshHost host;
    std::vector<std::string> seen;
  } cases[] = {
      {"stream-local forwarding off", forward_host(peer, no_streamlocal.port, peer.docker_sock),
       {"init", "authenticating", "authenticated", "connecting", "connected", "Failed to open channel"}},
      {"socket only root may open", forward_host(peer, peer.port, root_only.string()),
       {"init", "authenticating", "authenticated", "connecting", "connected", "Failed to open channel"}},
      {"host that never answers", forward_host(peer, silent.port, peer.docker_sock), {"init", "Connection timed out"}},
      {"wrong password", [&] { auto h = forward_host(peer, peer.port, peer.docker_sock); h.login.secret = "x"; return h; }(),
       {"init", "authenticating", "Authentication failed"}},
  };
  for (auto& c : cases) {
    RunningForward fwd;
    EXPECT_FALSE(fwd.start(c.host)) << c.name;
    EXPECT_EQ(fwd.seen, c.seen) << c.name;
  }
  ::close(fd);
}

TEST_F(SshForward, ATakenPortIsReported) {
  SSH_PEER_OR_SKIP(peer);
  forward::ForwardClient client = forward::select_local_port(forward_host(peer, peer.port, peer.docker_sock));
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(client.local_port());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::listen(fd, 1);
  auto rx = client.start();
  std::vector<std::string> seen;
  while (auto m = run(rx.receive())) {
    if (auto* e = std::get_if<forward::ForwardError>(&*m))
      seen.push_back(e->message());
    else
      seen.emplace_back(forward::status_name(std::get<forward::ForwardStatus>(*m)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"init", "authenticating", "authenticated", "connecting",
                                            "Local port not available: " + std::to_string(client.local_port())}));
  EXPECT_EQ(client.current_status(), forward::ForwardStatus::connecting);
  ::close(fd);
}

TEST_F(SshForward, AnIdleForwardStaysUpWhileTheServerProbesIt) {
  SSH_PEER_OR_SKIP(peer);
  SshdVariant probing(peer, dir.path, "ClientAliveInterval 1\nClientAliveCountMax 2");
  RunningForward fwd;
  ASSERT_TRUE(fwd.start(forward_host(peer, probing.port, peer.docker_sock)));
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(fwd.client->current_status(), forward::ForwardStatus::forwarding);
  EXPECT_TRUE(fwd.engine_answers());
}

TEST_F(SshForward, TheForwardEndsWithItsSession) {
  SSH_PEER_OR_SKIP(peer);
  SshdVariant sshd(peer, dir.path, "");
  RunningForward fwd;
  ASSERT_TRUE(fwd.start(forward_host(peer, sshd.port, peer.docker_sock)));
  sshd.kill_sessions();
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i, std::this_thread::sleep_for(10ms))
    ended = fwd.client->current_status() == forward::ForwardStatus::closed;
  EXPECT_TRUE(ended);
  EXPECT_FALSE(accepts(fwd.client->local_port())) << "its port is free again";
}

TEST_F(SshForward, TheReaperStopsOnlyIdleForwardsOfOtherConnections) {
  SSH_PEER_OR_SKIP(peer);
  auto config = remote_config(peer, peer.port, password_auth(peer.password));
  const auto out = connect(config);
  ASSERT_TRUE(out.ok) << out.rejection;
  const std::string key = forward::forward_client_key({peer.user, peer.host, peer.port});
  const auto later = std::chrono::steady_clock::now() + 1h;
  EXPECT_TRUE(run(state::reap_idle_forwards_once(app, later)).empty()) << "the current connection stays";
  run(state::set_current_client(app, state::DockerClient(state::LocalClient{"LOCALHOST", std::nullopt})));
  auto handle = forward_of(key);
  EXPECT_EQ(run(state::reap_idle_forwards_once(app, later)), std::vector<std::string>{key});
  EXPECT_FALSE(has_forward(key));
  bool closed = false;
  for (int i = 0; i < 300 && !closed; ++i, std::this_thread::sleep_for(10ms))
    closed = handle->try_lock().value()->current_status() == forward::ForwardStatus::closed;
  EXPECT_TRUE(closed);
}

}  // namespace ssh_forward_cases
