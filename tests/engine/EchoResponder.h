#pragma once

// An echo responder of the test's own at one address of a lab namespace
// whose kernel answers no echo itself: it answers each request to its
// address after a set delay, with an echo reply, or with an error report
// (type, code) that quotes the request as a refusing host does, always from
// its own address.

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/ip.h>
#include <netinet/ip6.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Icmp.h"
#include "tests/engine/NetnsLab.h"

namespace kestrelon::test {

class EchoResponder {
 public:
  struct Error {
    std::uint8_t type;
    std::uint8_t code;
  };

  EchoResponder(const std::string& netns, const std::string& address,
                std::chrono::milliseconds delay, std::optional<Error> error = std::nullopt)
      : family_(address.find(':') == std::string::npos ? AF_INET : AF_INET6),
        delay_(delay),
        error_(error) {
    InNamespace in(netns);
    if (!in.Entered()) return;
    fd_ = ::socket(family_, SOCK_RAW | SOCK_CLOEXEC,
                   family_ == AF_INET6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP});
    if (fd_ < 0) return;
    // Bound, it sees only requests to its address and answers from it.
    sockaddr_storage at{};
    socklen_t size = 0;
    if (family_ == AF_INET6) {
      auto* at6 = reinterpret_cast<sockaddr_in6*>(&at);
      at6->sin6_family = AF_INET6;
      ::inet_pton(AF_INET6, address.c_str(), &at6->sin6_addr);
      size = sizeof *at6;
      local6_ = at6->sin6_addr;
    } else {
      auto* at4 = reinterpret_cast<sockaddr_in*>(&at);
      at4->sin_family = AF_INET;
      ::inet_pton(AF_INET, address.c_str(), &at4->sin_addr);
      size = sizeof *at4;
    }
    const timeval tick{0, 50'000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~EchoResponder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  EchoResponder(const EchoResponder&) = delete;
  EchoResponder& operator=(const EchoResponder&) = delete;

  bool Ready() const { return fd_ >= 0; }
  int Requests() const { return requests_; }

 private:
  void Run() {
    std::uint8_t packet[2048];
    while (!stop_) {
      sockaddr_storage from{};
      socklen_t fromSize = sizeof from;
      const ssize_t size =
          ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
      if (size <= 0) continue;
      // IPv4 raw sockets give the IP header too; IPv6 ones only the ICMPv6 message.
      const std::size_t ipHeader = family_ == AF_INET ? (packet[0] & 0x0Fu) * 4 : 0;
      if (static_cast<std::size_t>(size) < ipHeader + kIcmpHeaderSize) continue;
      std::vector<std::uint8_t> request(packet + ipHeader, packet + size);
      if (request[0] != (family_ == AF_INET6 ? ICMP6_ECHO_REQUEST : 8)) continue;
      ++requests_;
      std::this_thread::sleep_for(delay_);
      const auto answer = error_ ? ErrorReport(packet, static_cast<std::size_t>(size), from)
                                 : EchoReply(std::move(request));
      ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromSize);
    }
  }

  std::vector<std::uint8_t> EchoReply(std::vector<std::uint8_t> request) const {
    request[0] = family_ == AF_INET6 ? ICMP6_ECHO_REPLY : 0;
    SetChecksum(request);
    return request;
  }

  // The report quotes the request's IP header and as much of the request
  // as a host would.
  std::vector<std::uint8_t> ErrorReport(const std::uint8_t* packet, std::size_t size,
                                        const sockaddr_storage& from) const {
    std::vector<std::uint8_t> report(kIcmpHeaderSize, 0);
    report[0] = error_->type;
    report[1] = error_->code;
    if (family_ == AF_INET) {
      report.insert(report.end(), packet, packet + std::min<std::size_t>(size, 548));
    } else {
      ip6_hdr quoted{};
      quoted.ip6_flow = htonl(6u << 28);
      quoted.ip6_plen = htons(static_cast<std::uint16_t>(size));
      quoted.ip6_nxt = IPPROTO_ICMPV6;
      quoted.ip6_hlim = 64;
      quoted.ip6_src = reinterpret_cast<const sockaddr_in6&>(from).sin6_addr;
      quoted.ip6_dst = local6_;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&quoted);
      report.insert(report.end(), bytes, bytes + sizeof quoted);
      report.insert(report.end(), packet, packet + std::min<std::size_t>(size, 1000));
    }
    SetChecksum(report);
    return report;
  }

  // IPv6: the kernel sets the checksum of what a raw ICMPv6 socket sends.
  void SetChecksum(std::vector<std::uint8_t>& message) const {
    message[2] = message[3] = 0;
    if (family_ == AF_INET6) return;
    const std::uint16_t sum = InternetChecksum(message.data(), message.size());
    message[2] = static_cast<std::uint8_t>(sum >> 8);
    message[3] = static_cast<std::uint8_t>(sum);
  }

  int family_;
  std::chrono::milliseconds delay_;
  std::optional<Error> error_;
  in6_addr local6_{};
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace kestrelon::test
