#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <chrono>

namespace kestrelon {

// The service check after an answered echo, over the destination's own
// family: ServiceOk or ServiceFailed.
// TCP: a connect, bounded by connectTimeout (the system's own limit is about
// two minutes). UDP: one datagram of 256 zero bytes, then one receive of at
// most answerTimeout (a second); any datagram, also an empty one, is an
// answer, silence or a port-unreachable report is none.
asio::awaitable<int> CheckService(asio::ip::address destination, int port, int protocol,
                                  std::chrono::milliseconds connectTimeout,
                                  std::chrono::milliseconds answerTimeout);

inline constexpr std::size_t kUdpProbeSize = 256;

}  // namespace kestrelon
