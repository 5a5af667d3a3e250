#pragma once

#include <netinet/in.h>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <map>

#include "platform/Icmp.h"

namespace kestrelon {

// The engine's one ICMP echo socket, shared by every check. Each echo
// request carries a sequence number of its own; a reply counts only when it
// carries that number (and, on a raw socket, the engine's identifier) and
// comes from the destination itself, so a router's error report or another
// check's reply is no answer. Engine thread only.
class EchoService {
 public:
  // The receive buffer holds a full round of 500 replies at once.
  static constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;

  explicit EchoService(asio::io_context& io);
  ~EchoService();
  EchoService(const EchoService&) = delete;
  EchoService& operator=(const EchoService&) = delete;

  // Opens the socket on first use; false when neither kind can be opened.
  bool Open();
  IcmpKind Kind() const { return kind_; }
  // Stops receiving; a waiting echo ends as cancelled.
  void Close();

  // One request of dataSize bytes of 0xAA; true when the destination
  // answered within timeout.
  asio::awaitable<bool> Echo(in_addr destination, std::size_t dataSize,
                             std::chrono::milliseconds timeout);

 private:
  struct Waiting {
    in_addr_t destination;
    asio::steady_timer* timer;
    bool answered = false;
  };

  asio::awaitable<void> ReceiveReplies();
  void DrainSocket();
  void OnReply(const sockaddr_in& from, const EchoReply& reply);
  std::uint16_t NextFreeSequence();
  asio::awaitable<bool> Send(const std::vector<std::uint8_t>& request, in_addr destination);

  asio::io_context& io_;
  asio::posix::stream_descriptor socket_;
  IcmpKind kind_ = IcmpKind::Datagram;
  std::uint16_t identifier_ = 0;
  std::uint16_t nextSequence_ = 0;
  std::map<std::uint16_t, Waiting*> waiting_;
};

}  // namespace kestrelon
