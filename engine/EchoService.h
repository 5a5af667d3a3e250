#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/Icmp.h"

namespace kestrelon {

// The engine's ICMP echo sockets, one per address family, shared by every
// check. Each echo request carries a sequence number of its own; an answer
// counts only when it carries that number (and, on a raw socket, the
// engine's identifier) and comes from the destination itself: its echo
// reply, or an error report it sent about the request (a host that refuses
// echo answers so too). A report from anyone else, such as a router, or
// another check's reply is no answer. Engine thread only.
class EchoService {
 public:
  using Rtt = std::chrono::microseconds;
  // The receive buffer holds a full round of 500 replies at once.
  static constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;

  explicit EchoService(asio::io_context& io);
  ~EchoService();
  EchoService(const EchoService&) = delete;
  EchoService& operator=(const EchoService&) = delete;

  // Opens the socket of the address's family on first use; false when
  // neither kind can be opened.
  bool Open(const asio::ip::address& forDestination);
  // Stops receiving; a waiting echo ends as cancelled.
  void Close();

  struct Plan {
    std::uint32_t count = 1;
    std::chrono::milliseconds spacing{0};  // from one request's send to the next
    std::chrono::milliseconds timeout{0};  // each request's own wait for its answer
  };
  // count requests of dataSize bytes of 0xAA, spacing apart; for each, the
  // time from sending it to the kernel's receipt of the destination's
  // answer, nothing when no answer came within its timeout.
  asio::awaitable<std::vector<std::optional<Rtt>>> Echoes(asio::ip::address destination,
                                                          std::size_t dataSize, Plan plan);

 private:
  using Clock = std::chrono::steady_clock;
  struct Channel {
    explicit Channel(asio::io_context& io, int family) : socket(io), family(family) {}
    asio::posix::stream_descriptor socket;
    int family;
    IcmpKind kind = IcmpKind::Datagram;
  };
  struct Waiting {
    asio::ip::address destination;
    asio::steady_timer* timer;
    Clock::time_point sent{};
    WallTime sentAt{};
    bool unsent = false;  // the request could not leave: no answer to wait for
    std::optional<Rtt> rtt;
  };

  Channel& ChannelFor(const asio::ip::address& destination);
  asio::awaitable<void> ReceiveAnswers(Channel& channel);
  void DrainErrorQueue(Channel& channel);
  void DrainSocket(Channel& channel);
  void OnAnswer(const asio::ip::address& from, std::uint16_t sequence,
                std::optional<WallTime> arrived);
  std::uint16_t NextFreeSequence();
  asio::awaitable<void> WaitUntil(asio::steady_timer& timer, Clock::time_point when);
  asio::awaitable<bool> Send(Channel& channel, const std::vector<std::uint8_t>& request,
                             const asio::ip::address& destination, Waiting& waiting);

  asio::io_context& io_;
  Channel v4_;
  Channel v6_;
  std::uint16_t identifier_ = 0;
  std::uint16_t nextSequence_ = 0;
  bool closed_ = false;
  std::map<std::uint16_t, Waiting*> waiting_;
};

}  // namespace kestrelon
