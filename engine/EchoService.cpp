#include "engine/EchoService.h"

#include <sys/socket.h>

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>
#include <random>
#include <system_error>

namespace kestrelon {
namespace {

constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

}  // namespace

EchoService::EchoService(asio::io_context& io) : io_(io), socket_(io) {
  // Only a raw socket sends the identifier as it is; with a datagram socket
  // the kernel puts its own in and delivers only this socket's replies.
  identifier_ = static_cast<std::uint16_t>(std::random_device{}());
}

EchoService::~EchoService() { Close(); }

bool EchoService::Open() {
  if (socket_.is_open()) return true;
  const IcmpSocket icmp = OpenIcmpSocket();
  if (icmp.fd < 0) return false;
  GrowReceiveBuffer(icmp.fd, kReceiveBufferBytes);
  kind_ = icmp.kind;
  socket_.assign(icmp.fd);
  asio::co_spawn(io_, ReceiveReplies(), asio::detached);
  return true;
}

void EchoService::Close() {
  std::error_code ignored;
  socket_.close(ignored);
  for (auto& [sequence, waiting] : waiting_) waiting->timer->cancel();
}

std::uint16_t EchoService::NextFreeSequence() {
  // Sequences wrap after 65536 requests; skip any still waiting for its reply.
  while (waiting_.contains(nextSequence_)) ++nextSequence_;
  return nextSequence_++;
}

asio::awaitable<bool> EchoService::Send(const std::vector<std::uint8_t>& request,
                                        in_addr destination) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = destination;
  for (;;) {
    const ssize_t sent = ::sendto(socket_.native_handle(), request.data(), request.size(),
                                  MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent >= 0) co_return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) co_return false;
    auto [error] = co_await socket_.async_wait(asio::posix::stream_descriptor::wait_write,
                                               kNoThrow);
    if (error) throw std::system_error(error);
  }
}

asio::awaitable<bool> EchoService::Echo(in_addr destination, std::size_t dataSize,
                                        std::chrono::milliseconds timeout) {
  const std::uint16_t sequence = NextFreeSequence();
  asio::steady_timer timer(io_, timeout);
  Waiting waiting{destination.s_addr, &timer};
  waiting_.emplace(sequence, &waiting);
  struct Forget {
    std::map<std::uint16_t, Waiting*>& waiting;
    std::uint16_t sequence;
    ~Forget() { waiting.erase(sequence); }
  } forget{waiting_, sequence};

  // A request that cannot leave (no route) is an attempt without an answer.
  if (!co_await Send(BuildEchoRequest(identifier_, sequence, dataSize), destination))
    co_return false;
  auto [error] = co_await timer.async_wait(kNoThrow);
  if (waiting.answered) co_return true;
  if (error == asio::error::operation_aborted) throw std::system_error(error);
  co_return false;
}

asio::awaitable<void> EchoService::ReceiveReplies() {
  for (;;) {
    auto [error] = co_await socket_.async_wait(asio::posix::stream_descriptor::wait_read,
                                               kNoThrow);
    if (error || !socket_.is_open()) co_return;
    DrainSocket();
  }
}

void EchoService::DrainSocket() {
  std::array<std::uint8_t, 2048> packet;
  for (;;) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t size = ::recvfrom(socket_.native_handle(), packet.data(), packet.size(),
                                    MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (size < 0) return;
    if (auto reply = ParseEchoReply(packet.data(), static_cast<std::size_t>(size), kind_))
      OnReply(from, *reply);
  }
}

void EchoService::OnReply(const sockaddr_in& from, const EchoReply& reply) {
  if (kind_ == IcmpKind::Raw && reply.identifier != identifier_) return;
  auto it = waiting_.find(reply.sequence);
  if (it == waiting_.end()) return;
  Waiting& waiting = *it->second;
  if (waiting.answered || from.sin_addr.s_addr != waiting.destination) return;
  waiting.answered = true;
  waiting.timer->cancel();
}

}  // namespace kestrelon
