#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kestrelon::test {

// A mail server on 127.0.0.1 that answers one connection from a script:
// the first reply is the greeting, each further reply answers one line.
class ScriptedSmtpServer {
 public:
  explicit ScriptedSmtpServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~ScriptedSmtpServer() {
    Finish();
    ::close(listener_);
  }

  std::uint16_t Port() const { return port_; }

  // Ends the conversation (waiting for its script to run out) and returns
  // the lines received, CR LF removed.
  std::vector<std::string> Finish() {
    if (thread_.joinable()) {
      ::shutdown(listener_, SHUT_RDWR);
      thread_.join();
    }
    return received_;
  }

 private:
  void Serve() {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string pending;
    for (std::size_t next = 0; next < replies_.size(); ++next) {
      if (next > 0 && !ReadLine(client, pending)) break;
      const std::string reply = replies_[next] + "\r\n";
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    ::close(client);
  }

  bool ReadLine(int client, std::string& pending) {
    for (;;) {
      const auto end = pending.find("\r\n");
      if (end != std::string::npos) {
        received_.push_back(pending.substr(0, end));
        pending.erase(0, end + 2);
        return true;
      }
      char buffer[512];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  }

  std::vector<std::string> replies_;
  std::vector<std::string> received_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace kestrelon::test
