// backup_container of a container with a large volume (half text files, half
// random bytes) and restore_container of that archive into a new volume, as
// the page's calls run them (bench/command_call.hpp), against the shell doing
// the same work on the volume's folder (`tar -cf - . | gzip -6`, `tar -xzf`)
// in turns in one run. Memory: the growth of this process's resident set over
// our call. Then the preview of the large archive against the preview of a
// container's archive without volumes. Needs the peers' environment
// (scripts/peers/start, source DIR/env) and root, as the anchor reads the engine's volume folder.
//
//   BENCH_VOLUME_MIB (1024)  size of the volume's data
//   BENCH_ROUNDS     (3)     turns of each side per measure
//   BENCH_PREVIEW_TURNS (21) turns of each side of the preview, which takes milliseconds
#include "command_call.hpp"
#include "commands/backup.hpp"
#include "engine_fixture.hpp"
#include "platform/heap.hpp"
#include "turns.hpp"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using dispatch::Json;

void must(const bench::Answer& answer, const char* what) {
  if (!answer.ok) throw std::runtime_error(std::string(what) + ": " + answer.value().dump());
}

std::string image() {
  const char* base_env = std::getenv("TARNOWICK_TEST_IMAGE");
  return base_env ? base_env : "tarnowick-test:latest";
}

// Runs `script` in a throw-away container with the volume at /v.
void in_container(const std::string& socket, const std::string& volume, const std::string& script) {
  bench::run_tool("docker", bench::docker_args(socket, {"run", "--rm", "-v", volume + ":/v", image(), "sh", "-c", script}));
}

void remove_volume(const std::string& socket, const std::string& volume) {
  try {
    bench::run_tool("docker", bench::docker_args(socket, {"volume", "rm", "-f", volume}));
  } catch (const std::exception&) {
  }
}

void remove_container(const std::string& socket, const std::string& name) {
  try {
    bench::run_tool("docker", bench::docker_args(socket, {"rm", "-f", "-v", name}));
  } catch (const std::exception&) {
  }
}

}  // namespace

int main() {
  platform::tune_heap();  // as the application does
  std::string socket = bench::docker_socket();
  if (socket.empty()) return 1;
  long mib = bench::env_number("BENCH_VOLUME_MIB", 1024);
  long rounds = bench::env_number("BENCH_ROUNDS", 3);
  long preview_turns = bench::env_number("BENCH_PREVIEW_TURNS", 21);
  const std::string tag = std::to_string(::getpid());
  const std::string volume = "tarnowick-bench-backup-" + tag, container = "tarnowick-bench-backup-" + tag;
  const std::string restored = container + "-restored", restored_volume = volume + "-restored";
  const std::string bare = container + "-bare";

  int rc = 0;
  {
    bench::TempDir dir("tarnowick-backup-bench");
    try {
      auto commands = std::make_unique<bench::Commands>();
      commands::register_backup_commands(commands->table);
      bench::run(state::set_current_client(*commands->app, state::LocalClient{"LOCALHOST", socket}));

      // Half text files of 4 MiB, half random ones.
      long files = std::max(1L, mib / 8);
      std::fprintf(stderr, "filling %s with %ld MiB\n", volume.c_str(), mib);
      bench::run_tool("docker", bench::docker_args(socket, {"volume", "create", volume}));
      in_container(socket, volume,
                   "mkdir -p /v/text /v/random; i=0; while [ $i -lt " + std::to_string(files) +
                       " ]; do yes \"$i 2026-12-17T20:00:00Z INFO a line of a log file with its request $i\" | head -c 4194304 "
                       "> /v/text/f$i.log; head -c 4194304 /dev/urandom > /v/random/f$i.bin; i=$((i+1)); done");
      bench::run_tool("docker", bench::docker_args(socket, {"create", "--name", container, "-v", volume + ":/data",
                                                            image(), "sleep", "3600"}));
      std::string folder = bench::run_tool(
          "docker", bench::docker_args(socket, {"volume", "inspect", "-f", "{{.Mountpoint}}", volume}));
      while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
      bench::print_load();

      fs::path ours = dir.path / "ours.tar.gz", theirs = dir.path / "shell.tar.gz";
      bench::Measure backed{"backup_container / tar|gzip"};
      for (long round = 0; round < rounds; ++round) {
        auto run_ours = [&] {
          fs::remove(ours);
          std::string args = Json{{"containerId", container}, {"savePath", ours.string()},
                                  {"options", {{"pause", false}}}, {"channel", "__CHANNEL__:1"}}
                                 .dump();
          bench::MemoryGrowth growth;
          growth.start();
          backed.ours.push_back(bench::seconds_of([&] { must(commands->call("backup_container", args), "backup"); }));
          backed.growth_mib.push_back(growth.mib());
        };
        auto run_anchor = [&] {
          fs::remove(theirs);
          backed.anchor.push_back(bench::seconds_of([&] {
            bench::run_tool("sh", {"-c", "tar -C '" + folder + "' -cf - . | gzip -6 > '" + theirs.string() + "'"});
          }));
        };
        bench::take_turns(round, run_ours, run_anchor);
      }
      std::printf("archive: ours %.1f MiB, shell %.1f MiB\n", static_cast<double>(fs::file_size(ours)) / (1 << 20),
                  static_cast<double>(fs::file_size(theirs)) / (1 << 20));
      backed.print(1.0);

      {
        // The preview reads an archive's manifest: the large archive's against one of a container without volumes.
        // Both containers still exist while the previews run, so both previews find their name taken and look
        // for a free one: the two differ only in the volume.
        fs::path bare_archive = dir.path / "bare.tar.gz";
        bench::run_tool("docker", bench::docker_args(socket, {"create", "--name", bare, image(), "sleep", "3600"}));
        must(commands->call("backup_container", Json{{"containerId", bare}, {"savePath", bare_archive.string()},
                                                     {"options", {{"pause", false}}}, {"channel", "__CHANNEL__:3"}}
                                                    .dump()),
             "backup without volumes");
        bench::Measure preview{"preview_backup / no volumes"};
        for (long round = 0; round < preview_turns; ++round)
          bench::take_turns(
              round,
              [&] {
                preview.ours.push_back(bench::seconds_of(
                    [&] { must(commands->call("preview_backup", Json{{"savePath", ours.string()}}.dump()), "preview"); }));
              },
              [&] {
                preview.anchor.push_back(bench::seconds_of([&] {
                  must(commands->call("preview_backup", Json{{"savePath", bare_archive.string()}}.dump()), "preview");
                }));
              });
        double o = bench::median(preview.ours), a = bench::median(preview.anchor);
        std::printf("preview_backup, median of %ld: %.2f ms, without volumes %.2f ms, ratio %.2fx (goal <= 1.20x)\n",
                    preview_turns, o * 1e3, a * 1e3, a > 0 ? o / a : 0);
        remove_container(socket, bare);
      }

      bench::Measure restored_m{"restore_container / tar -xzf"};
      fs::path unpacked = dir.path / "unpacked";
      std::string args = Json{{"backupPath", ours.string()},
                              {"options", {{"container_name", restored}, {"volume_strategy", "Rename"}}},
                              {"channel", "__CHANNEL__:2"}}
                             .dump();
      for (long round = 0; round < rounds; ++round) {
        auto run_ours = [&] {
          remove_container(socket, restored);
          remove_volume(socket, restored_volume);
          bench::MemoryGrowth growth;
          growth.start();
          restored_m.ours.push_back(bench::seconds_of([&] { must(commands->call("restore_container", args), "restore"); }));
          restored_m.growth_mib.push_back(growth.mib());
        };
        auto run_anchor = [&] {
          fs::remove_all(unpacked);
          fs::create_directories(unpacked);
          restored_m.anchor.push_back(bench::seconds_of(
              [&] { bench::run_tool("tar", {"-C", unpacked.string(), "-xzf", theirs.string()}); }));
        };
        bench::take_turns(round, run_ours, run_anchor);
      }
      restored_m.print(1.25);
      bench::print_load();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      rc = 1;
    }
    remove_container(socket, restored);
    remove_container(socket, bare);
    remove_container(socket, container);
    remove_volume(socket, restored_volume);
    remove_volume(socket, volume);
  }
  runtime::shutdown();
  return rc;
}
