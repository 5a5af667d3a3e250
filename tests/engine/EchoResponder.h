#pragma once

// An echo responder of the test's own at one address of a lab namespace
// whose kernel answers no echo itself: it answers each request to its
// address after a set delay, with an echo reply, or with an error report
// (type, code) that quotes the request as a refusing host does, always from
// its own address. A lossy one leaves every dropEvery-th request unanswered
// and spreads its delays evenly over delay - jitter .. delay + jitter; each
// answer leaves when due, whatever came in meanwhile.

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/ip.h>
#include <netinet/ip6.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Icmp.h"
#include "tests/engine/NetnsLab.h"

namespace kestrelon::test {

struct ResponderLoss {
  std::chrono::milliseconds jitter{0};
  int dropEvery = 0;  // 0: answers all
};

class EchoResponder {
 public:
  struct Error {
    std::uint8_t type;
    std::uint8_t code;
  };

  using Lossy = ResponderLoss;

  EchoResponder(const std::string& netns, const std::string& address,
                std::chrono::milliseconds delay, std::optional<Error> error = std::nullopt,
                Lossy lossy = {})
      : family_(address.find(':') == std::string::npos ? AF_INET : AF_INET6),
        delay_(delay),
        error_(error),
        lossy_(lossy) {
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
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    // Arrivals are taken from the kernel's stamps and answers leave on time
    // also on a busy machine, so the delay is the one asked for.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    thread_ = std::thread([this] { Run(); });
    const sched_param realtime{10};
    ::pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &realtime);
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
  // When each request came in, on the wall clock.
  std::vector<WallTime> Arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Due {
    Clock::time_point when;
    std::vector<std::uint8_t> answer;
    sockaddr_storage to;
    socklen_t toSize;
  };

  void Run() {
    std::deque<Due> due;
    while (!stop_) {
      long wait = 50'000;  // µs
      if (!due.empty())
        wait = std::clamp<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                    due.front().when - Clock::now()).count(), 0, 50'000);
      pollfd in{fd_, POLLIN, 0};
      const timespec until{0, wait * 1'000L};
      if (::ppoll(&in, 1, &until, nullptr) > 0) Take(due);
      while (!due.empty() && due.front().when <= Clock::now()) {
        const Due& d = due.front();
        ::sendto(fd_, d.answer.data(), d.answer.size(), 0,
                 reinterpret_cast<const sockaddr*>(&d.to), d.toSize);
        due.pop_front();
      }
    }
  }

  // The next request's delay: the offsets -jitter .. +jitter in an even
  // spread, in an order that mixes them.
  std::chrono::microseconds NextDelay() {
    const auto jitter = std::chrono::duration_cast<std::chrono::microseconds>(lossy_.jitter);
    const int step = (requests_ * 7) % 11;  // 0 .. 10, each once in 11 requests
    return delay_ - jitter + jitter * step / 5;
  }

  void Take(std::deque<Due>& due) {
    std::uint8_t packet[2048];
    const auto received = ReceivePacket(fd_, packet, sizeof packet);
    if (!received || received->size == 0) return;
    const auto size = static_cast<ssize_t>(received->size);
    Due next{};
    next.to = received->from;
    next.toSize = received->from.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    const WallTime arrived = received->arrived.value_or(WallClockNow());
    // IPv4 raw sockets give the IP header too; IPv6 ones only the ICMPv6 message.
    const std::size_t ipHeader = family_ == AF_INET ? (packet[0] & 0x0Fu) * 4 : 0;
    if (static_cast<std::size_t>(size) < ipHeader + kIcmpHeaderSize) return;
    std::vector<std::uint8_t> request(packet + ipHeader, packet + size);
    if (request[0] != (family_ == AF_INET6 ? ICMP6_ECHO_REQUEST : 8)) return;
    {
      std::lock_guard lock(mutex_);
      arrivals_.push_back(arrived);
    }
    const auto delay = NextDelay();
    const int number = ++requests_;
    if (lossy_.dropEvery > 0 && number % lossy_.dropEvery == 0) return;
    next.when = Clock::now() + (arrived + delay - WallClockNow());
    next.answer = error_ ? ErrorReport(packet, static_cast<std::size_t>(size), next.to)
                         : EchoReply(std::move(request));
    // Delays differ, so answers may leave in another order than they came.
    due.insert(std::upper_bound(due.begin(), due.end(), next,
                                [](const Due& a, const Due& b) { return a.when < b.when; }),
               std::move(next));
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
  Lossy lossy_;
  in6_addr local6_{};
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  std::vector<WallTime> arrivals_;
  std::thread thread_;
};

}  // namespace kestrelon::test
