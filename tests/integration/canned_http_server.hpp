#pragma once
// A plain HTTP server on 127.0.0.1 for tests of clients against answers no real
// peer gives on demand: fixed bodies by path, whole raw answers (any status,
// any header bytes), or no answer at all. It records the paths asked for.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http_test {

class CannedHttpServer {
 public:
  CannedHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~CannedHttpServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    for (int c : held_) ::close(c);
  }
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  unsigned short port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return "http://" + host() + path; }
  // 200 with this body.
  void put(const std::string& path, const std::string& body) {
    put_raw(path, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  }
  // This text as the whole answer, sent as it stands.
  void put_raw(const std::string& path, std::string answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  // The request is read and never answered; the connection stays open until the server ends.
  void hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    answers_.erase(path);
    holds_.push_back(path);
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
        if (request[0] == '\x16') break;  // a TLS hello
      }
      // As a plain HTTP server does, a TLS hello gets a 400 in the clear: that is how
      // a client learns that the address speaks no TLS.
      if (!request.empty() && request[0] == '\x16') {
        const std::string refusal = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        [[maybe_unused]] auto written = ::write(c, refusal.data(), refusal.size());
        ::close(c);
        continue;
      }
      // "METHOD /path HTTP/1.1": the path without its query.
      auto from = request.find(' ') + 1;
      std::string target = request.substr(from, request.find(' ', from) - from);
      std::string path = target.substr(0, target.find('?'));
      std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      bool held = false;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
        for (const auto& h : holds_) held = held || h == path;
        if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
        if (held) held_.push_back(c);
      }
      if (held) continue;
      for (std::size_t done = 0; done < answer.size();) {
        ssize_t n = ::write(c, answer.data() + done, answer.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(c);
    }
  }
  int fd_;
  unsigned short port_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;
  std::vector<std::string> holds_;
  std::vector<int> held_;
  std::vector<std::string> requests_;
};

}  // namespace http_test
