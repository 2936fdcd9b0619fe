// Stand-in for the cloudflared client in quick-tunnel mode (it cannot be
// installed here). `cloudflared tunnel --url URL` prints what the real client
// prints on standard error, fetches its origin once with curl, records the
// call and stays up until it is killed.
//
//   TARNOWICK_CLOUDFLARED_DIR   calls are appended to DIR/calls, one JSON line
//                               each: {"pid", "args", "origin"} (the origin's
//                               HTTP status, or 0), written once the origin
//                               was fetched; the mode is read from DIR/mode
//                               when TARNOWICK_CLOUDFLARED_MODE is not set
//   TARNOWICK_CLOUDFLARED_MODE  ok (default), fail (the service refuses: exit
//                               1), silent (no output, stays up), exit0 (ends
//                               before an address), crlf, stdout (the banner
//                               on standard output), lines25 (25 lines, no
//                               address), flood (TARNOWICK_CLOUDFLARED_FLOOD
//                               lines after the address, default 1000000),
//                               badutf8 (a line that is not UTF-8 on standard
//                               output, the banner on standard error),
//                               longline (10 MB without a line end on
//                               standard output, the banner on standard error)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Plays one run of a tunnel client from argument check to exit or endless pause, with a mode
// string choosing where the run branches off. Text goes through one line writer that stamps, ends
// and flushes each log line, while a few modes write raw bytes around it. Apart from the version
// query and rejected arguments, a run is recorded after its output has been written, so a new
// entry in the calls file tells a test that the output is complete.
extern char** environ;

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string stamp() {
  char buf[32];
  std::time_t now = std::time(nullptr);
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return buf;
}

// Shared by every call of line(), so main must set it before the first log line. Text written
// directly with fputs or fwrite keeps its own "\n".
std::string eol = "\n";

// The flush matters when the stream is a buffered pipe: the process later pauses until a signal
// kills it, and text still in the buffer would then be lost.
void line(FILE* to, const std::string& level, const std::string& text) {
  std::string l = stamp() + " " + level + " " + text + eol;
  std::fwrite(l.data(), 1, l.size(), to);
  std::fflush(to);
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The modulus must equal the pool size: remainders 0 to 9 index the ten words. A result looks like
// river-quiet-amber-orbit.
std::string words() {
  static const char* pool[] = {"river", "quiet", "amber", "lantern", "copper", "meadow", "signal", "harbor", "velvet", "orbit"};
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i) out += '-';
    out += pool[rd() % 10];
  }
  return out;
}

// Gets the status by reading curl's standard output through a pipe. The body goes to /dev/null, so
// only the -w text arrives: "200" gives 200. A failed pipe or spawn gives 0, as does a failed
// connection, for which curl prints "000".
int fetch(const std::string& url) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args{"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5", url};
  std::vector<char*> argv;
  // argv borrows the strings' buffers, so args must stay unchanged until the spawn; the null entry
  // ends the list.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // The parent's write end is closed by now; were it open, the read loop would never see end of
  // file after curl exits.
  std::string out;
  char buf[64];
  ssize_t n;
  while (rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // pid names a child only if the spawn succeeded. Reaping it keeps a zombie from lingering while
  // this process stays up.
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return std::atoi(out.c_str());
}

// Without a directory nothing is recorded. The directory must already exist, since opening the
// file does not create it.
void record(const std::vector<std::string>& args, int origin) {
  std::string dir = env("TARNOWICK_CLOUDFLARED_DIR");
  if (dir.empty()) return;
  std::ostringstream l;
  l << "{\"pid\":" << ::getpid() << ",\"args\":[";
  for (std::size_t i = 0; i < args.size(); ++i) l << (i ? "," : "") << quoted(args[i]);
  l << "],\"origin\":" << origin << "}\n";
  std::ofstream(dir + "/calls", std::ios::app) << l.str();
}

// pause() returns after a handled signal, hence the loop; no handler is installed here, so a
// terminating signal ends the process.
[[noreturn]] void stay_up() {
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "version")) {
    std::printf("cloudflared version 2025.11.1 (built 2025-11-07-1200 UTC)\n");
    return 0;
  }
  std::string url;
  // The last --url wins. A trailing --url without a value is never matched, so url stays empty and
  // the run ends with 2.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--url") url = args[i + 1];
  if (args.empty() || args[0] != "tunnel" || url.empty()) {
    std::fprintf(stderr, "stand-in: only \"tunnel --url URL\" is served\n");
    return 2;
  }
  std::string mode = env("TARNOWICK_CLOUDFLARED_MODE");
  // The variable wins over the file, of which only the first line counts. A missing or empty file
  // leaves the default, and an unknown mode matches no branch below and so behaves like ok.
  if (mode.empty() && !env("TARNOWICK_CLOUDFLARED_DIR").empty()) {
    std::ifstream in(env("TARNOWICK_CLOUDFLARED_DIR") + "/mode");
    std::getline(in, mode);
  }
  if (mode.empty()) mode = "ok";
  if (mode == "crlf") eol = "\r\n";
  FILE* banner = mode == "stdout" ? stdout : stderr;

  if (mode == "silent") {
    record(args, 0);
    stay_up();
  }
  if (mode == "badutf8") {
    std::fputs("\xff\xfe not text\n", stdout);
    std::fflush(stdout);
  }
  if (mode == "longline") {
    // Ten chunks of 1,048,576 bytes make 10,485,760. If standard output is a pipe nobody drains,
    // these writes block and the banner never appears.
    std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 10; ++i) std::fwrite(chunk.data(), 1, chunk.size(), stdout);
    std::fflush(stdout);
  }
  line(banner, "INF", "Thank you for trying Cloudflare Tunnel. Doing so, without a Cloudflare account, is a quick way to "
                      "experiment and try it out. However, be aware that these account-less Tunnels have no uptime "
                      "guarantee, are subject to the Cloudflare Online Services Terms of Use "
                      "(https://www.cloudflare.com/website-terms/), and Cloudflare reserves the right to investigate "
                      "your use of Tunnels for violations of such terms. If you intend to use Tunnels in production you "
                      "should use a pre-created named tunnel by following: "
                      "https://developers.cloudflare.com/cloudflare-one/connections/connect-networks");
  line(banner, "INF", "Requesting new quick Tunnel on trycloudflare.com...");
  if (mode == "fail") {
    line(banner, "ERR", "Error requesting new quick Tunnel error=\"failed to request quick Tunnel: Post "
                        "\\\"https://api.trycloudflare.com/tunnel\\\": dial tcp: lookup api.trycloudflare.com: no such host\"");
    line(banner, "INF", "failed to request quick Tunnel: Post \"https://api.trycloudflare.com/tunnel\": dial tcp: lookup "
                        "api.trycloudflare.com: no such host");
    record(args, 0);
    return 1;
  }
  if (mode == "exit0") {
    record(args, 0);
    return 0;
  }
  if (mode == "lines25") {
    // Odd numbers go to standard error and even ones to standard output, 13 and 12 lines, so a
    // reader has to collect both streams to see all 25.
    for (int i = 1; i <= 25; ++i) line(i % 2 ? stderr : stdout, "INF", "waiting for the edge " + std::to_string(i));
    record(args, 0);
    stay_up();
  }
  std::string address = "https://" + words() + ".trycloudflare.com";
  std::string bar(92, '-');
  // Pads the address to 89 columns: with 3 before and 2 after, the row is 94 wide like the bar
  // with its two plus signs. A 49-character address gets 40 spaces. The size is cast to int
  // because an unsigned subtraction would wrap for a longer address instead of going negative.
  std::string pad = std::string(std::max<int>(0, 89 - static_cast<int>(address.size())), ' ');
  line(banner, "INF", "+" + bar + "+");
  line(banner, "INF", "|  Your quick Tunnel has been created! Visit it at (it may take some time to be reachable):  |");
  line(banner, "INF", "|  " + address + pad + " |");
  line(banner, "INF", "+" + bar + "+");
  line(banner, "INF", "Cannot determine default configuration path. No file [config.yml config.yaml] in "
                      "[~/.cloudflared ~/.cloudflare-warp ~/cloudflare-warp /etc/cloudflared /usr/local/etc/cloudflared]");
  line(banner, "INF", "Version 2025.11.1 (Checksum 0000000000000000000000000000000000000000000000000000000000000000)");
  line(banner, "INF", "Starting metrics server on 127.0.0.1:20241/metrics");
  line(banner, "INF", "Registered tunnel connection connIndex=0 connection=00000000-0000-0000-0000-000000000000 "
                      "event=0 ip=198.41.192.7 location=ams08 protocol=quic");
  if (mode == "flood") {
    // A value that is not a number gives 0 lines. Writing blocks while the reader lags, so the
    // call is recorded only after the whole flood has been written.
    long n = std::atol(env("TARNOWICK_CLOUDFLARED_FLOOD").empty() ? "1000000" : env("TARNOWICK_CLOUDFLARED_FLOOD").c_str());
    std::string l = " INF Updated to new configuration config=\"{\\\"ingress\\\":[{\\\"service\\\":\\\"" + url + "\\\"}]}\" version=1\n";
    for (long i = 0; i < n; ++i) std::fwrite(l.data(), 1, l.size(), stderr);
    std::fflush(stderr);
  }
  // The fetch runs first, as an argument, so the entry can follow the address by about five
  // seconds, curl's time limit.
  record(args, fetch(url));
  stay_up();
}
