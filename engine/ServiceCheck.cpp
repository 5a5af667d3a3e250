/*
 * Probes a TCP or UDP port on an address as coroutines on the caller's executor. CheckService
 * chooses the probe by protocol. Each probe opens a socket of the endpoint's own family, and
 * BeforeDeadline races its one network operation against a steady timer; the parallel group
 * cancels whichever loses.
 */
#include "engine/ServiceCheck.h"

#include <array>
#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "model/HostRecord.h"

namespace kestrelon {
namespace {

using asio::experimental::deferred;
// Completions return (error, results) tuples instead of throwing, so a failed send is only a
// value.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// Runs operation against a deadline; true when it finished first without error.
template <class Operation>
asio::awaitable<bool> BeforeDeadline(Operation operation, std::chrono::milliseconds limit) {
  asio::steady_timer deadline(co_await asio::this_coro::executor, limit);
  // (order, the operation's error and results..., the timer's error)
  const auto outcome =
      co_await asio::experimental::make_parallel_group(std::move(operation),
                                                       deadline.async_wait(deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  // The completion order's first entry being 0 means the operation finished before the timer; the
  // second element is the operation's error code.
  co_return std::get<0>(outcome)[0] == 0 && !std::get<1>(outcome);
}

asio::awaitable<int> CheckTcp(asio::ip::tcp::endpoint endpoint,
                              std::chrono::milliseconds connectTimeout) {
  asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
  std::error_code error;
  socket.open(endpoint.protocol(), error);
  // A socket that cannot be opened, for example for an unsupported family, fails the check without
  // any traffic.
  if (error) co_return ServiceFailed;
  const bool connected =
      co_await BeforeDeadline(socket.async_connect(endpoint, deferred), connectTimeout);
  co_return connected ? ServiceOk : ServiceFailed;
}

asio::awaitable<int> CheckUdp(asio::ip::udp::endpoint endpoint,
                              std::chrono::milliseconds answerTimeout) {
  asio::ip::udp::socket socket(co_await asio::this_coro::executor);
  std::error_code error;
  socket.open(endpoint.protocol(), error);
  // Connecting a UDP socket only fixes its peer; nothing is sent yet, but later receives can then
  // report the peer's rejections.
  if (!error) socket.connect(endpoint, error);
  if (error) co_return ServiceFailed;
  // The probe is value-initialised, so all its bytes are zero.
  const std::array<std::uint8_t, kUdpProbeSize> probe{};
  // The send has no deadline; only the wait for an answer is bounded.
  auto [sendError, sent] = co_await socket.async_send(asio::buffer(probe), kNoThrow);
  if (sendError) co_return ServiceFailed;
  // The answer's contents are never read; only a receive that completes without error counts.
  std::array<std::uint8_t, kUdpProbeSize> answer;
  // A connected socket reports the host's port-unreachable as a receive error.
  const bool answered =
      co_await BeforeDeadline(socket.async_receive(asio::buffer(answer), deferred),
                              answerTimeout);
  co_return answered ? ServiceOk : ServiceFailed;
}

}  // namespace

asio::awaitable<int> CheckService(asio::ip::address address, int port, int protocol,
                                  std::chrono::milliseconds connectTimeout,
                                  std::chrono::milliseconds answerTimeout) {
  // A port outside 0..65535 wraps in this conversion, for example 65536 becomes 0.
  const auto portNumber = static_cast<unsigned short>(port);
  // Any protocol value other than Tcp is probed over UDP.
  if (protocol != Tcp) co_return co_await CheckUdp({address, portNumber}, answerTimeout);
  co_return co_await CheckTcp({address, portNumber}, connectTimeout);
}

}  // namespace kestrelon
