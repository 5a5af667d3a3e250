#include "engine/EchoService.h"

#include <sys/socket.h>

#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/udp.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <cstring>
#include <random>
#include <system_error>

namespace kestrelon {
namespace {

constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
constexpr int kStaleErrorsPerSend = 3;

asio::ip::address AddressOf(const sockaddr_storage& from) {
  asio::ip::udp::endpoint endpoint;
  const std::size_t size = from.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  std::memcpy(endpoint.data(), &from, size);
  return endpoint.address();
}

// From the send to the kernel's stamp on the answer; where there is no
// stamp, or the wall clock was set meanwhile (the stamp then falls outside
// the time the monotonic clock saw pass), until now.
EchoService::Rtt RoundTrip(std::chrono::steady_clock::time_point sent, WallTime sentAt,
                           std::optional<WallTime> arrived) {
  using std::chrono::duration_cast;
  const auto elapsed = std::chrono::steady_clock::now() - sent;
  if (arrived && *arrived >= sentAt && *arrived - sentAt <= elapsed)
    return duration_cast<EchoService::Rtt>(*arrived - sentAt);
  return duration_cast<EchoService::Rtt>(elapsed);
}

}  // namespace

EchoService::EchoService(asio::io_context& io) : io_(io), v4_(io, AF_INET), v6_(io, AF_INET6) {
  // Only a raw socket sends the identifier as it is; with a datagram socket
  // the kernel puts its own in and delivers only this socket's answers.
  identifier_ = static_cast<std::uint16_t>(std::random_device{}());
}

EchoService::~EchoService() { Close(); }

EchoService::Channel& EchoService::ChannelFor(const asio::ip::address& destination) {
  return destination.is_v6() ? v6_ : v4_;
}

bool EchoService::Open(const asio::ip::address& forDestination) {
  Channel& channel = ChannelFor(forDestination);
  if (channel.socket.is_open()) return true;
  const IcmpSocket icmp = OpenIcmpSocket(channel.family);
  if (icmp.fd < 0) return false;
  GrowReceiveBuffer(icmp.fd, kReceiveBufferBytes);
  channel.kind = icmp.kind;
  channel.socket.assign(icmp.fd);
  asio::co_spawn(io_, ReceiveAnswers(channel), asio::detached);
  return true;
}

void EchoService::Close() {
  closed_ = true;
  std::error_code ignored;
  v4_.socket.close(ignored);
  v6_.socket.close(ignored);
  for (auto& [sequence, waiting] : waiting_) waiting->timer->cancel();
}

std::uint16_t EchoService::NextFreeSequence() {
  // Sequences wrap after 65536 requests; skip any still waiting for its answer.
  while (waiting_.contains(nextSequence_)) ++nextSequence_;
  return nextSequence_++;
}

asio::awaitable<bool> EchoService::Send(Channel& channel, const std::vector<std::uint8_t>& request,
                                        const asio::ip::address& destination, Waiting& waiting) {
  const asio::ip::udp::endpoint to(destination, 0);
  int staleErrors = 0;
  for (;;) {
    waiting.sent = Clock::now();
    waiting.sentAt = WallClockNow();
    const ssize_t sent = ::sendto(channel.socket.native_handle(), request.data(), request.size(),
                                  MSG_DONTWAIT | MSG_NOSIGNAL, to.data(), to.size());
    if (sent >= 0) co_return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) {
      // A datagram socket reports each error report once more, as the
      // failure of the next call on it: that failure is not this request's.
      if (channel.kind == IcmpKind::Datagram && ++staleErrors <= kStaleErrorsPerSend) continue;
      co_return false;
    }
    auto [error] = co_await channel.socket.async_wait(asio::posix::stream_descriptor::wait_write,
                                                      kNoThrow);
    if (error) throw std::system_error(error);
  }
}

asio::awaitable<void> EchoService::WaitUntil(asio::steady_timer& timer, Clock::time_point when) {
  // Answers wake the timer early; the caller looks again and waits on.
  timer.expires_at(when);
  co_await timer.async_wait(kNoThrow);
  const auto state = co_await asio::this_coro::cancellation_state;
  if (closed_ || state.cancelled() != asio::cancellation_type::none)
    throw std::system_error(asio::error::operation_aborted);
}

asio::awaitable<std::vector<std::optional<EchoService::Rtt>>> EchoService::Echoes(
    asio::ip::address destination, std::size_t dataSize, Plan plan) {
  Channel& channel = ChannelFor(destination);
  asio::steady_timer timer(io_);
  // Sized once: the map below points into it.
  std::vector<Waiting> waits(plan.count, Waiting{destination, &timer});
  std::vector<std::uint16_t> sequences;
  struct Forget {
    std::map<std::uint16_t, Waiting*>& waiting;
    std::vector<std::uint16_t>& sequences;
    ~Forget() {
      for (std::uint16_t sequence : sequences) waiting.erase(sequence);
    }
  } forget{waiting_, sequences};

  const Clock::time_point first = Clock::now();
  for (std::uint32_t i = 0; i < plan.count; ++i) {
    const Clock::time_point due = first + i * plan.spacing;
    while (Clock::now() < due) co_await WaitUntil(timer, due);
    const std::uint16_t sequence = NextFreeSequence();
    waiting_.emplace(sequence, &waits[i]);
    sequences.push_back(sequence);
    const auto request = BuildEchoRequest(identifier_, sequence, dataSize, channel.family);
    // A request that cannot leave (no route) is one without an answer.
    waits[i].unsent = !co_await Send(channel, request, destination, waits[i]);
  }
  for (Waiting& waiting : waits) {
    const Clock::time_point deadline = waiting.sent + plan.timeout;
    while (!waiting.unsent && !waiting.rtt && Clock::now() < deadline)
      co_await WaitUntil(timer, deadline);
  }
  std::vector<std::optional<Rtt>> rtts;
  for (const Waiting& waiting : waits) rtts.push_back(waiting.rtt);
  co_return rtts;
}

asio::awaitable<void> EchoService::ReceiveAnswers(Channel& channel) {
  // Drains before the first wait too: an answer may have come in before
  // this started, and its readiness was reported to nobody.
  for (;;) {
    if (channel.kind == IcmpKind::Datagram) DrainErrorQueue(channel);
    DrainSocket(channel);
    auto [error] = co_await channel.socket.async_wait(asio::posix::stream_descriptor::wait_read,
                                                      kNoThrow);
    if (error || !channel.socket.is_open()) co_return;
  }
}

void EchoService::DrainErrorQueue(Channel& channel) {
  while (auto report = TakeQueuedError(channel.socket.native_handle())) {
    if (report->offender.ss_family == AF_UNSPEC) continue;  // a local error, no answer
    OnAnswer(AddressOf(report->offender), report->sequence, report->arrived);
  }
}

void EchoService::DrainSocket(Channel& channel) {
  std::array<std::uint8_t, 2048> packet;
  bool failedBefore = false;
  for (;;) {
    const auto received =
        ReceivePacket(channel.socket.native_handle(), packet.data(), packet.size());
    if (!received) {
      // A datagram socket also reports a queued error once as a failed
      // receive; its report was taken from the error queue.
      if (errno == EAGAIN || errno == EWOULDBLOCK || failedBefore) return;
      failedBefore = true;
      continue;
    }
    failedBefore = false;
    const auto answer = ParseEchoAnswer(packet.data(), received->size, channel.kind, channel.family);
    if (!answer) continue;
    if (channel.kind == IcmpKind::Raw && answer->identifier != identifier_) continue;
    OnAnswer(AddressOf(received->from), answer->sequence, received->arrived);
  }
}

void EchoService::OnAnswer(const asio::ip::address& from, std::uint16_t sequence,
                           std::optional<WallTime> arrived) {
  auto it = waiting_.find(sequence);
  if (it == waiting_.end()) return;
  Waiting& waiting = *it->second;
  if (waiting.rtt || from != waiting.destination) return;
  waiting.rtt = RoundTrip(waiting.sent, waiting.sentAt, arrived);
  waiting.timer->cancel();
}

}  // namespace kestrelon
