// Start-up benchmark: runs a program on an X display and measures the time
// from exec to the first paint of the page's heading (dark text on the white
// page at the top left), polling the screen. Then, after the program has
// been idle for a while, reads the resident memory of the program itself
// and of all its descendants (the web view's processes).
//
//   paint_probe RUNS IDLE_SECONDS -- PROGRAM ARGS...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

static bool heading_painted(Display* d) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, 320, 64, AllPlanes, ZPixmap);
  if (!img) return false;
  long white = 0, dark = 0;
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (r > 240 && g > 240 && b > 240) ++white;
      else if (r < 80 && g < 80 && b < 80) ++dark;
    }
  XDestroyImage(img);
  // Before the window maps the screen is black; the page is white with text.
  return white > 320 * 64 / 2 && dark > 40;
}

static long rss_kib(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Proportional set size: shared pages counted once across the processes that map them,
// so the figures of the core and its web processes add up to what the application costs.
static long rollup_kib(int pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  return 0;
}

static long pss_kib(int pid) { return rollup_kib(pid, "Pss:"); }

// The anonymous part of the PSS is the process's own heap, stacks and buffers. The rest
// (mapped library and font files) is split among every process on the machine that maps the
// same files, so it moves with whatever else runs: another WebKitGTK program's start or end
// moves the file part by tens of MiB while this program stays the same.
static long pss_anon_kib(int pid) { return rollup_kib(pid, "Pss_Anon:"); }

static std::string comm(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

static std::vector<int> descendants(int root) {
  std::map<int, std::vector<int>> children;
  DIR* dir = opendir("/proc");
  while (dirent* e = readdir(dir)) {
    int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    auto close = s.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(s.substr(close + 2));
    char state;
    int ppid;
    rest >> state >> ppid;
    children[ppid].push_back(pid);
  }
  closedir(dir);
  std::vector<int> out, todo{root};
  while (!todo.empty()) {
    int p = todo.back();
    todo.pop_back();
    for (int c : children[p]) out.push_back(c), todo.push_back(c);
  }
  return out;
}

int main(int argc, char** argv) {
  if (argc < 5 || std::string(argv[3]) != "--") {
    std::fprintf(stderr, "usage: paint_probe RUNS IDLE_SECONDS -- PROGRAM ARGS...\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  int idle = std::atoi(argv[2]);
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "paint_probe: no display\n");
    return 1;
  }
  std::vector<double> times;
  long core = 0, total = 0;
  for (int run = 0; run < runs; ++run) {
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      execvp(argv[4], argv + 4);
      _exit(127);
    }
    bool painted = false;
    while (Clock::now() - t0 < std::chrono::seconds(30)) {
      if (heading_painted(d)) {
        painted = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!painted) {
      std::fprintf(stderr, "paint_probe: no paint within 30 s\n");
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return 1;
    }
    times.push_back(ms);
    if (run == runs - 1 && idle > 0) {
      std::this_thread::sleep_for(std::chrono::seconds(idle));
      core = rss_kib(pid);
      total = core;
      long pss_total = pss_kib(pid), anon_total = pss_anon_kib(pid);
      std::printf("pss_kib %s %ld anon %ld\n", comm(pid).c_str(), pss_total, anon_total);
      for (int c : descendants(pid)) {
        total += rss_kib(c);
        long p = pss_kib(c), a = pss_anon_kib(c);
        pss_total += p;
        anon_total += a;
        std::printf("pss_kib %s %ld anon %ld\n", comm(c).c_str(), p, a);
      }
      std::printf("pss_kib total %ld anon %ld\n", pss_total, anon_total);
    }
    kill(-pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Let the screen go back to black before the next run.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::sort(times.begin(), times.end());
  std::printf("first_paint_ms median=%.1f min=%.1f max=%.1f runs=%d\n", times[times.size() / 2], times.front(),
              times.back(), runs);
  if (idle > 0) std::printf("rss_kib core=%ld with_web_processes=%ld\n", core, total);
  return 0;
}
