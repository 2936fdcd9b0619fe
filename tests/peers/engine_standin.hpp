#pragma once
// A stand-in engine on a unix socket, for what a real engine will not do on
// demand: answer late, answer garbage, cut its body into odd chunks, drop a
// kept connection. Each request is answered by a script of byte pieces, each
// sent after its delay; the connection is then closed. Replies otherwise look
// like dockerd's (same headers).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin {

struct Piece {
  std::chrono::milliseconds delay{0};
  std::string bytes;
};
using Script = std::vector<Piece>;

// A dockerd-like reply with a Content-Length.
inline std::string reply(int status, std::string_view reason, std::string_view content_type, std::string_view body) {
  std::string r = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  r += "Api-Version: 1.41\r\nContent-Type: " + std::string(content_type) + "\r\n";
  r += "Docker-Experimental: false\r\nOstype: linux\r\nServer: Docker/20.10.24+dfsg1 (linux)\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  r += body;
  return r;
}

// The head of a chunked reply, and one chunk.
inline std::string chunked_head(std::string_view content_type) {
  return "HTTP/1.1 200 OK\r\nApi-Version: 1.41\r\nContent-Type: " + std::string(content_type) +
         "\r\nDocker-Experimental: false\r\nOstype: linux\r\nServer: Docker/20.10.24+dfsg1 (linux)\r\n"
         "Transfer-Encoding: chunked\r\n\r\n";
}
inline std::string chunk(std::string_view data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return std::string(size) + std::string(data) + "\r\n";
}

class Engine {
 public:
  // `route` gets the request head (request line and headers) and returns the script.
  // After its script a connection is closed: gracefully (the engine reads
  // until the client closes), or at once when `drop` is set.
  explicit Engine(std::function<Script(const std::string& head)> route, bool drop = false)
      : route_(std::move(route)), drop_(drop) {
    char tmpl[] = "/tmp/twk-standin.XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    path_ = dir_ + "/engine.sock";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0)
      std::abort();
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~Engine() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    acceptor_.join();
    for (auto& t : workers_) t.join();
    std::filesystem::remove_all(dir_);
  }
  const std::string& path() const { return path_; }
  int requests() const { return requests_.load(); }

 private:
  void accept_loop() {
    for (;;) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      open_.push_back(fd);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  // Sleeps unless the engine is being torn down.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, d, [this] { return stopping_; });
  }

  void serve(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      auto n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        std::lock_guard lock(mutex_);
        std::erase(open_, fd);
        ::close(fd);
        return;
      }
      head.append(buf, static_cast<std::size_t>(n));
    }
    ++requests_;
    for (const auto& piece : route_(head.substr(0, head.find("\r\n\r\n") + 2))) {
      if (piece.delay.count() > 0 && !pause(piece.delay)) break;
      if (::send(fd, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL) < 0) break;
    }
    ::shutdown(fd, drop_ ? SHUT_RDWR : SHUT_WR);
    while (!drop_ && ::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    std::lock_guard lock(mutex_);
    std::erase(open_, fd);
    ::close(fd);
  }

  std::function<Script(const std::string&)> route_;
  bool drop_ = false;
  std::string dir_, path_;
  int listener_ = -1;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  std::vector<int> open_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<int> requests_{0};
};

}  // namespace standin
