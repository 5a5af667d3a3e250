#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace kestrelon::test {

// A TCP connection to a loopback address (127.0.0.1 or ::1), -1 when none;
// reads wait at most five seconds.
inline int ConnectLoopback(int port, bool v6 = false) {
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_storage to{};
  socklen_t size = 0;
  if (v6) {
    auto& at = reinterpret_cast<sockaddr_in6&>(to);
    at.sin6_family = AF_INET6;
    at.sin6_port = htons(static_cast<std::uint16_t>(port));
    at.sin6_addr = in6addr_loopback;
    size = sizeof at;
  } else {
    auto& at = reinterpret_cast<sockaddr_in&>(to);
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof at;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), size) == 0) return fd;
  close(fd);
  return -1;
}

// The whole answer to "METHOD path" at loopback's port, with header lines of
// the caller's ("Accept-Encoding: gzip\r\n"); empty when nothing listens or
// nothing answers within five seconds.
inline std::string HttpAsk(const std::string& method, int port, const std::string& path = "/metrics",
                           const std::string& headers = {}, bool v6 = false) {
  const int fd = ConnectLoopback(port, v6);
  if (fd < 0) return {};
  std::string answer;
  const std::string request =
      method + " " + path + " HTTP/1.0\r\nHost: localhost\r\n" + headers + "\r\n";
  if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[8192];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  }
  close(fd);
  return answer;
}

inline std::string HttpGet(int port, const std::string& path = "/metrics",
                           const std::string& headers = {}) {
  return HttpAsk("GET", port, path, headers);
}

// A port of the loopback address held by a listening socket of the test's own.
class HeldPort {
 public:
  HeldPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && listen(fd_, 1) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) == 0)
      port_ = ntohs(at.sin_port);
  }
  ~HeldPort() { close(fd_); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  int Port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

}  // namespace kestrelon::test
