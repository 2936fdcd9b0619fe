// The tunnel registry and its file: what is saved and how it is laid out,
// what a restore takes back, and how each kind of tunnel is stopped.
#include "../../peers/engine_test_support.hpp"

#include "state/tunnel_registry.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tunnel_registry_cases {

namespace fs = std::filesystem;
using engine_test::run;
using state::PersistedTunnel;
using state::TunnelEntry;

// Runs the registry against real files and real child processes. Tests put entries into the shared
// map under its lock, call save, stop or restore, and then look at the map's keys, the file's
// content and the children. An entry reaches the file only with both an address and a pid, and
// saving a list with no such entry deletes the file. Adopted tunnels are ended by pid, but only
// while that pid runs the recorded program; watched ones get a signal and stay listed. The file
// path must be set on the state before a save or restore can touch the file.
TunnelEntry entry(std::string container, std::string ip, std::uint16_t port, std::string url, std::optional<std::uint32_t> pid) {
  TunnelEntry e;
  e.container_id = std::move(container);
  e.host_ip = std::move(ip);
  e.host_port = port;
  e.container_port = 80;
  e.url = std::move(url);
  e.pid = pid;
  e.cloudflared_executable = "/opt/bin/cloudflared";
  e.docker_client = state::LocalClient{"LOCALHOST", std::nullopt};
  return e;
}

// Binary mode keeps the bytes as they are, so that a refused file can be compared exactly with
// what was written.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary and closes at the end of the statement, so the text is on disk before
// the next call reads it. An existing file is truncated.
void write_file(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// Gives each test its own directory, a fresh state and a list of children to end. A test that
// forks must add the pid to `children`, or the process outlives it by up to the 60 seconds it
// sleeps.
class TunnelRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps test programs running at the same time apart, and the test name keeps the
    // tests of one program apart.
    dir = fs::temp_directory_path() / ("tunnel-registry-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an aborted run with the same pid would otherwise bring an old
    // tunnels.json into this test.
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "tunnels.json";
  }
  void TearDown() override {
    // The blocking wait after SIGKILL reaps the child, so no zombie is left for the following
    // tests.
    for (pid_t p : children) {
      ::kill(p, SIGKILL);
      ::waitpid(p, nullptr, 0);
    }
    fs::remove_all(dir);
  }
  // Changes the map directly and saves nothing: the file follows only after a save, a stop or a
  // restore. The values travel as coroutine parameters, which live in the coroutine's own frame,
  // and the state is a copy that shares the registry through `tunnels`.
  void put(std::string key, TunnelEntry e) {
    run([](state::AppState app, std::string key, TunnelEntry e) -> boost::asio::awaitable<void> {
      auto maps = co_await app.tunnels->lock();
      maps->by_key.insert_or_assign(std::move(key), std::move(e));
    }(app, std::move(key), std::move(e)));
  }
  std::vector<std::string> keys() {
    return run([](state::AppState app) -> boost::asio::awaitable<std::vector<std::string>> {
      std::vector<std::string> out;
      auto maps = co_await app.tunnels->lock();
      for (const auto& [k, v] : maps->by_key) out.push_back(k);
      // Sorted so that expectations do not depend on the map's order of iteration.
      std::sort(out.begin(), out.end());
      co_return out;
    }(app));
  }
  // A process that runs /bin/sleep, as an adopted tunnel's stand-in.
  pid_t sleeper() {
    pid_t p = ::fork();
    // If exec fails, `_exit` ends the child at once; a plain return would run the rest of the test
    // a second time in the copy.
    if (p == 0) {
      ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(p);
    // Until exec has happened the pid still runs the test program, and a check of its executable
    // would fail. The loop waits up to 200 times 5 ms, about one second, and accepts either place
    // where sleep may be installed.
    for (int i = 0; i < 200 && state::tunnel_process_alive(p, "/bin/sleep") == false &&
                    state::tunnel_process_alive(p, "/usr/bin/sleep") == false;
         ++i)
      ::usleep(5000);
    return p;
  }
  // The resolved path of the running program. /bin may be a link to /usr/bin, so a record made
  // with "/bin/sleep" need not match what /proc reports. Throws when the link cannot be read.
  static std::string sleep_path(pid_t p) { return fs::read_symlink("/proc/" + std::to_string(p) + "/exe").string(); }
  // The variant for polling: it does not throw, and answers "-" while the link is unreadable or
  // still names a program other than sleep, so that the caller's check fails and it tries again.
  static std::string sleep_path_or_empty(pid_t p) {
    std::error_code ec;
    auto target = fs::read_symlink("/proc/" + std::to_string(p) + "/exe", ec);
    return ec || target.filename() != "sleep" ? std::string("-") : target.string();
  }
  // Works only for children of this process. An ended child remains a zombie until its parent
  // waits for it, so the wait itself is the test; it gives up after about one second.
  static bool gone(pid_t p) {
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (::waitpid(p, &status, WNOHANG) == p) return true;
      ::usleep(5000);
    }
    return false;
  }

  state::AppState app = state::make_app_state();
  fs::path dir, file;
  std::vector<pid_t> children;
};

// The entries go in as b, a:81, a:8 and come out as a:8, a:81, b: by container, then by port.
TEST_F(TunnelRegistry, FileHoldsOnlyTunnelsWithAddressAndProcessInFixedOrder) {
  state::TextMap<TunnelEntry> map;
  map["b:0.0.0.0:80"] = entry("b", "0.0.0.0", 80, "https://b.trycloudflare.com", 7);
  map["a::81"] = entry("a", "", 81, "https://a2.trycloudflare.com", 9);
  map["a::8"] = entry("a", "", 8, "https://a1.trycloudflare.com", 8);
  map["c::80"] = entry("c", "", 80, "", 10);                                  // address not yet known
  map["d::80"] = entry("d", "", 80, "https://d.trycloudflare.com", std::nullopt);  // no process
  auto records = state::list_tunnel_records(map);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].host_port, 8);
  EXPECT_EQ(records[1].host_port, 81);
  EXPECT_EQ(records[2].container_id, "b");
  records.resize(1);
  // The client is written as its kind's name holding an array of its fields. This record uses the
  // WSL kind, where the second field is a port number.
  records[0].docker_client = state::Wsl2Client{"WSL", 2375};
  // Fixes the member order, the indentation of two spaces and the absence of a newline at the end.
  EXPECT_EQ(state::tunnels_file_text(records),
            "[\n"
            "  {\n"
            "    \"containerId\": \"a\",\n"
            "    \"containerPort\": 80,\n"
            "    \"hostIp\": \"\",\n"
            "    \"hostPort\": 8,\n"
            "    \"url\": \"https://a1.trycloudflare.com\",\n"
            "    \"pid\": 8,\n"
            "    \"dockerClient\": {\n"
            "      \"Wsl2\": [\n"
            "        \"WSL\",\n"
            "        2375\n"
            "      ]\n"
            "    },\n"
            "    \"cloudflaredPath\": \"/opt/bin/cloudflared\"\n"
            "  }\n"
            "]");
}

TEST_F(TunnelRegistry, SaveWritesAndTheLastTunnelDeletesTheFile) {
  EXPECT_TRUE(run(state::save_tunnels(app)));  // no file set: nothing happens
  run(state::set_tunnel_store(app, file));
  // A pid but no address yet: the save succeeds, yet there is nothing to write.
  put("a::80", entry("a", "", 80, "", 5));
  ASSERT_TRUE(run(state::save_tunnels(app)));
  EXPECT_FALSE(fs::exists(file)) << "a tunnel without address is never saved";
  put("a::80", entry("a", "", 80, "https://x.trycloudflare.com", 5));
  ASSERT_TRUE(run(state::save_tunnels(app)));
  auto saved = state::read_tunnels_file(file);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_EQ((*saved)[0].url, "https://x.trycloudflare.com");
  // Only the owner may read or write the file; group and others get no bits at all.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The entry is not watched, so the stop itself removes it and saves. The list is then empty,
  // which deletes the file but not its directory.
  run(state::stop_tunnel(app, "a::80"));  // adopted: removed and saved
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::exists(dir));
}

TEST_F(TunnelRegistry, OverlappingSavesEndWithTheNewestList) {
  run(state::set_tunnel_store(app, file));
  // Many saves at once while the registry changes: the file ends with what the registry holds.
  run([](state::AppState app) -> boost::asio::awaitable<void> {
    // The number serves as port and as pid, so all 40 keys differ and each entry has what it needs
    // to be saved.
    for (std::uint16_t i = 1; i <= 40; ++i) {
      {
        // The inner block releases the lock before a save is started, since the save has to read
        // the same map.
        auto maps = co_await app.tunnels->lock();
        auto e = entry("c", "", i, "https://n" + std::to_string(i) + ".trycloudflare.com", i);
        maps->by_key.insert_or_assign(state::tunnel_key("c", "", i), std::move(e));
      }
      // Nobody waits for these saves, so several can be under way while later entries are added.
      boost::asio::co_spawn(co_await boost::asio::this_coro::executor, state::save_tunnels(app), boost::asio::detached);
    }
    // Starts when all 40 entries are in the map. An older save that finished later and overwrote
    // the file would show as a count below 40.
    co_await state::save_tunnels(app);
  }(app));
  auto saved = state::read_tunnels_file(file);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 40u);
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "tunnels.json") << "no temporary file is left";
}

TEST_F(TunnelRegistry, BadFilesAreRefusedAndLeftAsTheyAre) {
  const std::string good = state::tunnels_file_text({PersistedTunnel{"a", 80, "", 80, "https://x.trycloudflare.com", 1,
                                                                     state::LocalClient{"LOCALHOST", std::nullopt}, "/x"}});
  // Takes one member out of an otherwise good record, so that its absence is the only reason for
  // the refusal.
  auto without = [&](std::string_view member) {
    auto j = util::parse_json(good);
    j[0].erase(std::string(member));
    return util::dump_json(j);
  };
  // Besides missing members, the rows cover a repeated key, a port of 70000 (16 bits end at
  // 65535), a pid of 4294967296 (one more than 32 bits hold), an unknown client kind, a client
  // without fields and an object in place of the list. Only the byte that is not valid UTF-8 is an
  // IoError, as it fails before there is any JSON to judge.
  struct Case {
    std::string text;
    std::string type;
  } cases[] = {
      {without("cloudflaredPath"), "SerializeError"},
      {without("pid"), "SerializeError"},
      {R"([{"containerId":"a","containerId":"b","containerPort":80,"hostIp":"","hostPort":80,"url":"u","pid":1,"dockerClient":{"Local":["L",null]},"cloudflaredPath":"/x"}])",
       "SerializeError"},
      {R"([{"containerId":"a","containerPort":70000,"hostIp":"","hostPort":80,"url":"u","pid":1,"dockerClient":{"Local":["L",null]},"cloudflaredPath":"/x"}])",
       "SerializeError"},
      {R"([{"containerId":"a","containerPort":80,"hostIp":"","hostPort":80,"url":"u","pid":4294967296,"dockerClient":{"Local":["L",null]},"cloudflaredPath":"/x"}])",
       "SerializeError"},
      {R"([{"containerId":"a","containerPort":80,"hostIp":"","hostPort":80,"url":"u","pid":1,"dockerClient":{"Ssh":["L","x"]},"cloudflaredPath":"/x"}])",
       "SerializeError"},
      {R"([{"containerId":"a","containerPort":80,"hostIp":"","hostPort":80,"url":"u","pid":1,"dockerClient":"Local","cloudflaredPath":"/x"}])",
       "SerializeError"},
      {"[{\"containerId\":\"\xff\"}]", "IoError"},
      {"{}", "SerializeError"},
  };
  run(state::set_tunnel_store(app, file));
  for (const auto& c : cases) {
    write_file(file, c.text);
    auto restored = run(state::restore_persisted_tunnels(app, {}));
    ASSERT_FALSE(restored) << c.text;
    EXPECT_EQ(dispatch::serialize_app_error(restored.error())["type"], c.type) << c.text;
    // A refusal must not go on to save: the registry is empty here, and saving an empty list
    // deletes the file.
    EXPECT_EQ(read_file(file), c.text) << "the file is left untouched";
    EXPECT_TRUE(keys().empty());
  }
}

TEST_F(TunnelRegistry, RestoreKeepsLiveMatchingProcessesAndDropsTheRest) {
  pid_t live = sleeper();
  pid_t other = sleeper();
  const std::string exe = sleep_path(live);
  const state::DockerClient local = state::LocalClient{"LOCALHOST", std::nullopt};
  // The key is made of container, host address and host port, so the first two records share
  // "a::80" although their container ports are 80 and 81. The pid 999999999 lies above the highest
  // one Linux hands out.
  std::vector<PersistedTunnel> saved = {
      {"a", 80, "", 80, "https://a.trycloudflare.com", static_cast<std::uint32_t>(live), local, exe},
      // The same key later in the file replaces the earlier record.
      {"a", 81, "", 80, "https://a2.trycloudflare.com", static_cast<std::uint32_t>(live), local, exe},
      // Another program now runs under the saved pid: dropped and left alone.
      {"b", 80, "", 80, "https://b.trycloudflare.com", static_cast<std::uint32_t>(other), local, "/opt/cloudflared"},
      // A pid without a process.
      {"c", 80, "", 80, "https://c.trycloudflare.com", 999999999, local, exe},
  };
  write_file(file, state::tunnels_file_text(saved));
  run(state::set_tunnel_store(app, file));
  // Both programs are on the accepted list, so record b falls only because its pid runs sleep and
  // not /opt/cloudflared.
  ASSERT_TRUE(run(state::restore_persisted_tunnels(app, {exe, "/opt/cloudflared"})));
  EXPECT_EQ(keys(), std::vector<std::string>{"a::80"});
  auto rewritten = state::read_tunnels_file(file);
  ASSERT_TRUE(rewritten);
  ASSERT_EQ(rewritten->size(), 1u);
  // 81 comes from the later of the two records. The restore has written the file again itself; no
  // save was called here.
  EXPECT_EQ((*rewritten)[0].container_port, 81);
  // Signal 0 delivers nothing and only asks whether the pid can be signalled.
  EXPECT_EQ(::kill(other, 0), 0) << "the other program keeps running";

  // Blank and missing files restore nothing without a warning; the blank one is deleted.
  write_file(file, " \n\t\u3000");
  // `app` still holds a::80 from the first part, so an empty registry is needed. The ideographic
  // space at the end of the text counts as blank, like the ASCII ones.
  state::AppState fresh = state::make_app_state();
  run(state::set_tunnel_store(fresh, file));
  EXPECT_TRUE(run(state::restore_persisted_tunnels(fresh, {})));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(run(state::restore_persisted_tunnels(fresh, {})));
}

TEST_F(TunnelRegistry, StopsFollowTheKindOfTunnelAndTheKeyPrefix) {
  run(state::set_tunnel_store(app, file));
  pid_t adopted = sleeper();
  auto a = entry("abc", "", 80, "https://a.trycloudflare.com", static_cast<std::uint32_t>(adopted));
  // Must be the path the child really runs: the default from `entry` would not match, and the stop
  // would leave the process alone.
  a.cloudflared_executable = sleep_path(adopted);
  put("abc::80", std::move(a));
  // The id "abcd" begins with "abc", so a comparison that did not include the separator after the
  // id would close this one too.
  put("abcd::80", entry("abcd", "", 80, "https://d.trycloudflare.com", 999999999));
  auto [tx, rx] = util::make_oneshot();
  auto w = entry("abc", "0.0.0.0", 80, "", 42);
  // For a watched entry the stop fires `stop_signal` and leaves removal to the watcher. This test
  // has none, so the entry stays to the end.
  w.watched = true;
  w.stop_signal = std::move(tx);
  put("abc:0.0.0.0:80", std::move(w));

  run(state::close_container_tunnels_of(app, "abc"));
  EXPECT_TRUE(gone(adopted)) << "the adopted tunnel's process is ended";
  EXPECT_TRUE(rx.done()) << "the watched tunnel is signalled";
  EXPECT_EQ(keys(), (std::vector<std::string>{"abc:0.0.0.0:80", "abcd::80"}))
      << "the watched entry waits for its watcher; the other container is not touched";
  auto saved = state::read_tunnels_file(file);
  ASSERT_TRUE(saved);
  // Of the two entries left in the map only abcd is saved, because the watched one has no address.
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_EQ((*saved)[0].container_id, "abcd");

  // A second stop of the watched tunnel finds no signal left; an unknown key does nothing.
  run(state::stop_tunnel(app, "abc:0.0.0.0:80"));
  run(state::stop_tunnel(app, "nothing::1"));
  // The counts stay as they were: neither call removed an entry.
  EXPECT_EQ(keys().size(), 2u);
}

// The file names the program it wants ended: a `sleep` recorded as its own
// tunnel client is neither taken back nor ended, by the restore, a container's
// close or the exit.
TEST_F(TunnelRegistry, ARecordNamingAnotherProgramIsNeverTakenBack) {
  pid_t victim = sleeper();
  const std::string exe = sleep_path(victim);
  const state::DockerClient local = state::LocalClient{"LOCALHOST", std::nullopt};
  write_file(file, state::tunnels_file_text({PersistedTunnel{"c", 80, "", 80, "https://x.trycloudflare.com",
                                                             static_cast<std::uint32_t>(victim), local, exe}}));
  run(state::set_tunnel_store(app, file));
  // Pid, path and running program all agree in this record. It is refused only because its program
  // is not on the list given here, so that list, and not the file, decides what may be adopted.
  ASSERT_TRUE(run(state::restore_persisted_tunnels(app, {dir / "bin" / "cloudflared"})));
  EXPECT_TRUE(keys().empty()) << "listed as a tunnel";
  run(state::close_container_tunnels_of(app, "c"));
  run(state::stop_tunnels_on_exit(app, std::chrono::milliseconds(10)));
  EXPECT_EQ(::kill(victim, 0), 0) << "the recorded program was ended";
  EXPECT_FALSE(fs::exists(file)) << "the record is dropped";
}

// An adopted tunnel ends with its own tree only: a process group it leads may
// hold others (a shell's pipeline), and they stay.
TEST_F(TunnelRegistry, AnAdoptedTunnelEndsItsOwnTreeNotItsGroup) {
  // Parent and child both call setpgid, so the group exists before the second fork whichever runs
  // first. If the child has already reached exec, the parent's call fails without effect, as the
  // child made its own before.
  pid_t leader = ::fork();
  if (leader == 0) {
    ::setpgid(0, 0);
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  children.push_back(leader);
  ::setpgid(leader, leader);
  pid_t member = ::fork();
  if (member == 0) {
    ::setpgid(0, leader);
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  children.push_back(member);
  ::setpgid(member, leader);
  // Waits until both children run sleep, for at most about one second; the restore below compares
  // the leader's program with the record.
  for (int i = 0; i < 200 && !(state::tunnel_process_alive(leader, sleep_path_or_empty(leader)) &&
                               state::tunnel_process_alive(member, sleep_path_or_empty(member)));
       ++i)
    ::usleep(5000);
  // Without a shared group the last check of this test would say nothing about groups.
  ASSERT_EQ(::getpgid(member), leader);
  const std::string exe = sleep_path(leader);
  const state::DockerClient local = state::LocalClient{"LOCALHOST", std::nullopt};
  write_file(file, state::tunnels_file_text({PersistedTunnel{"g", 80, "", 80, "https://g.trycloudflare.com",
                                                             static_cast<std::uint32_t>(leader), local, exe}}));
  run(state::set_tunnel_store(app, file));
  ASSERT_TRUE(run(state::restore_persisted_tunnels(app, {exe})));
  ASSERT_EQ(keys(), std::vector<std::string>{"g::80"});
  run(state::stop_tunnel(app, "g::80"));
  EXPECT_TRUE(gone(leader));
  EXPECT_EQ(::kill(member, 0), 0) << "the rest of its group was ended";
}

TEST_F(TunnelRegistry, AnAdoptedPidNowRunningAnotherProgramIsNotKilled) {
  pid_t other = sleeper();
  put("a::80", entry("a", "", 80, "https://a.trycloudflare.com", static_cast<std::uint32_t>(other)));  // saved as /opt/bin/cloudflared
  // The entry goes although its process is left alone: a pid that runs something else means the
  // tunnel is already over.
  run(state::stop_tunnel(app, "a::80"));
  EXPECT_TRUE(keys().empty());
  EXPECT_EQ(::kill(other, 0), 0);
  // Needed because the stop has just removed the first entry; the exit path gets the same mismatch
  // to deal with.
  put("b::80", entry("b", "", 80, "https://b.trycloudflare.com", static_cast<std::uint32_t>(other)));
  run(state::stop_tunnels_on_exit(app, std::chrono::milliseconds(10)));
  EXPECT_EQ(::kill(other, 0), 0);
  EXPECT_EQ(keys().size(), 1u) << "the exit leaves the entries and the file alone";
}

}  // namespace tunnel_registry_cases
