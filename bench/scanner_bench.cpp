// The scanner's two heavy paths, each against a plain anchor on the same data in
// turns in one run (who goes first alternating by round):
// - install_trivy of a large release archive from the release stand-in, as the
//   page's call runs it (every progress message built), against
//   `curl -sSfL -o a URL && sha256sum a && tar -xzf a trivy`; memory: the growth of
//   this process's resident set over our call;
// - a scan whose scanner writes a report of many findings, from the call to its
//   "Result" message serialised for the page, against
//   `jq -c '[.Results[]?.Vulnerabilities[]?]' r.json > /dev/null`; memory against
//   the report's size.
// Needs the releases peer (scripts/peers/start, source DIR/env).
//
//   BENCH_SCANNER_MIB (100)     size of the scanner executable in the archive (random bytes)
//   BENCH_FINDINGS    (100000)  findings in the report
//   BENCH_ROUNDS      (3)       turns of each side per measure
#include "command_call.hpp"
#include "commands/image_scan.hpp"
#include "commands/scanner_install.hpp"
#include "platform/heap.hpp"
#include "turns.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <future>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using dispatch::Json;

void must(const bench::Answer& answer, const char* what) {
  if (!answer.ok) throw std::runtime_error(std::string(what) + ": " + answer.value().dump());
}

// A page that waits for the scan's final message and serialises every message as
// the shell would before handing it to the web view.
class ScanPage : public dispatch::PageTarget {
 public:
  void answer(std::uint64_t, bool ok, Json value) override {
    if (!ok) finish("refused: " + value.dump());
  }
  void deliver(std::uint32_t, Json payload) override {
    auto text = util::dump_json(payload);
    bytes_ += text.size();
    if (!payload.contains("message")) return;
    const auto& type = payload["message"]["type"];
    if (type == "Result") finish({});
    if (type == "Error") finish("scan failed: " + payload["message"].dump());
  }
  // A message already written as text goes to the web view as it is, as the shell hands it on.
  void deliver_text(std::uint32_t, std::string text) override {
    bytes_ += text.size();
    if (text.find(R"("message":{"type":"Result")") != std::string::npos) finish({});
  }
  void deliver_bytes(std::uint32_t, std::uint32_t, std::string) override {}
  std::string window_label() const override { return "main"; }
  std::future<std::string> finished() { return done_.get_future(); }
  std::size_t bytes() const { return bytes_; }

 private:
  void finish(std::string failure) {
    std::lock_guard lock(mutex_);
    if (!told_) done_.set_value(std::move(failure));
    told_ = true;
  }
  std::mutex mutex_;
  bool told_ = false;
  std::size_t bytes_ = 0;
  std::promise<std::string> done_;
};

void write_report(const fs::path& file, long findings) {
  std::ofstream out(file, std::ios::binary);
  out << R"j({"SchemaVersion":2,"ArtifactName":"bench:1","ArtifactType":"container_image","Results":[{"Target":"bench:1 (busybox 1.35.0)","Class":"os-pkgs","Type":"busybox","Vulnerabilities":[)j";
  const char* severities[] = {"CRITICAL", "HIGH", "MEDIUM", "LOW", "UNKNOWN"};
  std::string description(420, 'd');
  for (long i = 0; i < findings; ++i) {
    if (i) out << ',';
    out << fmt::format(
        R"({{"VulnerabilityID":"CVE-2099-{:06d}","PkgID":"pkg-{}@1.0.0","PkgName":"pkg-{}","InstalledVersion":"1.0.0","FixedVersion":"1.0.1","Status":"fixed","SeveritySource":"nvd","PrimaryURL":"https://avd.example/cve-2099-{:06d}","Title":"generated finding {}","Description":"{}","Severity":"{}","CweIDs":["CWE-787"],"References":["https://nvd.example/{}"]}})",
        i, i % 97, i % 97, i, i, description, severities[i % 5], i);
  }
  out << "]}]}\n";
}

}  // namespace

int main() {
  platform::tune_heap();  // as the application does
  const char* releases = std::getenv("TARNOWICK_TEST_RELEASES");
  const char* ca = std::getenv("TARNOWICK_TEST_CA");
  if (!releases || !ca) {
    std::fprintf(stderr, "TARNOWICK_TEST_RELEASES is not set: start the peers (scripts/peers/start) and source DIR/env\n");
    return 1;
  }
  long mib = bench::env_number("BENCH_SCANNER_MIB", 100);
  long findings = bench::env_number("BENCH_FINDINGS", 100000);
  long rounds = bench::env_number("BENCH_ROUNDS", 3);
  int rc = 0;
  bench::TempDir dir("tarnowick-scanner-bench");
  ::setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
  ::setenv("TARNOWICK_GITHUB_API", releases, 1);
  ::setenv("TARNOWICK_GITHUB_DOWNLOADS", releases, 1);
  ::setenv("TARNOWICK_GITHUB_CA", ca, 1);
  const std::string control = std::string(releases) + "/_control/repos/aquasecurity/trivy";
  // The stand-in's scanner release as the peers started it, put back at the end.
  Json original = util::parse_json(bench::run_tool("curl", {"-sf", "--cacert", ca, "-X", "POST", "--data-binary", "{}", control}));
  try {
    bench::print_load();
    // The release: one archive holding a large executable.
    Json release{{"tag_name", "v0.99.0"},
                 {"faults", Json::object()},
                 {"assets", Json::array({{{"name", "trivy_{version}_Linux-64bit.tar.gz"},
                                          {"archive", {{"format", "tar.gz"},
                                                       {"entries", Json::array({{{"name", "trivy"},
                                                                                 {"random", mib << 20},
                                                                                 {"mode", 0755}}})}}}}})}};
    std::fprintf(stderr, "packing a %ld MiB scanner on the release stand-in\n", mib);
    bench::run_tool("curl", {"-sf", "-o", "/dev/null", "--cacert", ca, "-X", "POST", "--data-binary", release.dump(), control});
    const std::string url = std::string(releases) + "/aquasecurity/trivy/releases/download/v0.99.0/trivy_0.99.0_Linux-64bit.tar.gz";

    auto commands = std::make_unique<bench::Commands>();
    commands::register_scanner_install_commands(commands->table);
    commands::register_image_scan_commands(commands->table);

    bench::Measure install{"install_trivy"};
    for (long round = 0; round < rounds; ++round) {
      auto ours = [&] {
        bench::MemoryGrowth growth;
        growth.start();
        install.ours.push_back(bench::seconds_of([&] { must(commands->call("install_trivy", R"({"channel":"__CHANNEL__:1"})"), "install"); }));
        install.growth_mib.push_back(growth.mib());
      };
      auto anchor = [&] {
        auto work = dir.path / "anchor";
        fs::create_directories(work);
        install.anchor.push_back(bench::seconds_of([&] {
          bench::run_tool("sh", {"-c", fmt::format("cd '{}' && curl -sSfL --cacert '{}' -o a '{}' && sha256sum a >/dev/null && tar -xzf a trivy", work.string(), ca, url)});
        }));
        fs::remove_all(work);
      };
      bench::take_turns(round, ours, anchor);
    }
    install.print(1.0);

    // The scan: a scanner that writes the report to its output as the real one does.
    auto report = dir.path / "r.json";
    write_report(report, findings);
    auto report_mib = static_cast<double>(fs::file_size(report)) / (1 << 20);
    std::printf("report: %ld findings, %.1f MiB\n", findings, report_mib);
    auto scanner = dir.path / "data" / "app.tarnowick.desktop" / "trivy" / "trivy";
    {
      std::ofstream out(scanner);
      out << "#!/bin/sh\necho 'INFO\tscanning' >&2\nexec cat '" << report.string() << "'\n";
    }
    ::chmod(scanner.c_str(), 0755);
    bench::Measure scan{"scan_image report"};
    std::size_t delivered = 0;
    for (long round = 0; round < rounds; ++round) {
      auto ours = [&] {
        bench::MemoryGrowth growth;
        growth.start();
        scan.ours.push_back(bench::seconds_of([&] {
          auto page = std::make_shared<ScanPage>();
          auto finished = page->finished();
          dispatch::CommandCall c{.name = "scan_image",
                                  .args = {{"image", "bench:1"}, {"channel", "__CHANNEL__:7"}},
                                  .call_id = 1,
                                  .page = page};
          dispatch::invoke_handler(commands->table, std::move(c));
          auto failure = finished.get();
          if (!failure.empty()) throw std::runtime_error(failure);
          delivered = page->bytes();
        }));
        scan.growth_mib.push_back(growth.mib());
      };
      auto anchor = [&] {
        scan.anchor.push_back(bench::seconds_of([&] {
          bench::run_tool("sh", {"-c", fmt::format("jq -c '[.Results[]?.Vulnerabilities[]?]' '{}' > /dev/null", report.string())});
        }));
      };
      bench::take_turns(round, ours, anchor);
    }
    scan.print(0.7);
    std::printf("scan_image report: peak growth %.1fx the report (goal <= 3x); %.1f MiB sent to the page\n",
                *std::max_element(scan.growth_mib.begin(), scan.growth_mib.end()) / report_mib,
                static_cast<double>(delivered) / (1 << 20));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 1;
  }
  // The stand-in's scanner release as the peers started it: the test that runs next expects it.
  Json restore{{"tag_name", original["tag_name"]}, {"faults", Json::object()}, {"assets", original["assets"]}};
  bench::run_tool("curl", {"-sf", "-o", "/dev/null", "--cacert", ca, "-X", "POST", "--data-binary", restore.dump(), control});
  return rc;
}
