#pragma once
// The network side: HTTPS with the peers' authority on one loopback port
// (client certificates, bearer tokens, basic auth), and a plain control port
// for the tests' hooks (faults, request log, compaction, loading, tokens).
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <deque>
#include <memory>
#include <string>

#include "api.hpp"
#include "kubelet.hpp"

namespace kube {

struct Fault {
  std::string method;       // "" any
  std::string path_prefix;  // "" any
  std::string user;         // "" any
  int status = 500;
  std::string reason = "InternalError";
  std::string message = "injected fault";
  int delay_ms = 0;  // held this long first (status 0: then served normally)
  int count = -1;    // times left, -1 for ever
  bool drop = false; // close the connection instead of answering
};

struct LogEntry {
  std::string time, method, target, user, user_agent;
  int status = 0;
  bool gzipped = false;  // the reply went out gzip-compressed
  std::string content_type{}, body{};  // of a request other than GET, the body's first 4 KiB
};

struct ServerConfig {
  std::string dir;
  std::string cert, key, ca;
  unsigned short port = 0, control_port = 0;
  int bookmark_seconds = 5;
};

class Server {
 public:
  Server(boost::asio::io_context& io, Api& api, ServerConfig config);
  unsigned short port() const;
  unsigned short control_port() const;
  void start();

  std::deque<LogEntry> log;
  std::vector<Fault> faults;
  ServerConfig config;
  Api& api;
  Kubelet* kubelet = nullptr;
  // Extra control routes (the loader, the change generator) register here.
  std::function<std::optional<Reply>(const std::string& method, const std::string& path,
                                     const std::map<std::string, std::string>& query, const std::string& body)>
      control_hook;

 private:
  boost::asio::io_context& io_;
  boost::asio::ssl::context tls_;
  boost::asio::ip::tcp::acceptor acceptor_, control_;
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kube
