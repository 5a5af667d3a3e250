/*
 * Turns what a user types as a listen address into a bind address, then opens, probes or inspects
 * the TCP listening socket for it. ListenBindAddress normalises the text, and SocketAddress parses
 * that normalised form into a sockaddr for OpenListenSocket to bind. ListenProblem opens and
 * closes a socket only to learn why it would fail.
 */
#include "platform/ListenAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kestrelon {
namespace {

bool IsPort(const std::string& text) {
  // The five-digit limit keeps stoi from overflowing: "65536" passes the digit test and is then
  // refused by the range check, while "0" is accepted.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return std::stoi(text) <= 65535;
}

bool IsAddress(const std::string& text, int family) {
  unsigned char bytes[sizeof(in6_addr)];
  return inet_pton(family, text.c_str(), bytes) == 1;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Only blanks are trimmed, not tabs: "  :80 " gives ":80".
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A socket address for an address ListenBindAddress gave; its length, 0 for none.
socklen_t SocketAddress(const std::string& bind, sockaddr_storage& out) {
  // The port is split off at the last colon, so "[::1]:8080" splits before 8080 rather than inside
  // the IPv6 address.
  const auto colon = bind.rfind(':');
  if (colon == std::string::npos || !IsPort(bind.substr(colon + 1))) return 0;
  const auto port = htons(static_cast<std::uint16_t>(std::stoi(bind.substr(colon + 1))));
  const std::string host = bind.substr(0, colon);
  out = {};
  // A host that starts with a bracket is read as IPv6 with its first and last characters dropped;
  // any other host must be a dotted IPv4 address.
  if (host.size() > 2 && host.front() == '[') {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = port;
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6.sin6_addr) != 1) return 0;
    return sizeof v6;
  }
  auto& v4 = reinterpret_cast<sockaddr_in&>(out);
  v4.sin_family = AF_INET;
  v4.sin_port = port;
  if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) != 1) return 0;
  return sizeof v4;
}

}  // namespace

std::optional<std::string> ListenBindAddress(const std::string& listen) {
  const std::string text = Trimmed(listen);
  if (text.empty()) return text;
  const auto colon = text.rfind(':');
  const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
  if (!IsPort(port)) return std::nullopt;
  if (colon == std::string::npos || colon == 0) return "127.0.0.1:" + port;
  const std::string host = text.substr(0, colon);
  // The server takes addresses only: a name would fail later, and less clearly.
  const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
  if (bracketed ? IsAddress(host.substr(1, host.size() - 2), AF_INET6) : IsAddress(host, AF_INET))
    return text;
  return std::nullopt;
}

std::string ListenProblem(const std::string& bind) {
  const Result<int> fd = OpenListenSocket(bind);
  // The socket is closed at once, so the port is free again when the program opens it for real.
  if (fd) ::close(*fd);
  return fd.Error();
}

Result<int> OpenListenSocket(const std::string& bind) {
  sockaddr_storage address;
  const socklen_t size = SocketAddress(bind, address);
  if (size == 0) return Failure{"not an address and a port"};
  const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failure{std::strerror(errno)};
  // A port in TIME_WAIT from our last endpoint is free.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    // The message is taken before close, which may change errno.
    Failure failure{std::strerror(errno)};
    ::close(fd);
    return failure;
  }
  return fd;
}

int BoundPort(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  // A failed lookup, or a family other than IPv4 or IPv6, gives 0.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
  if (address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  return 0;
}

}  // namespace kestrelon
