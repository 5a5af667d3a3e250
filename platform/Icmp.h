#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrelon {

// The ICMP echo layer, for IPv4 (ICMP) and IPv6 (ICMPv6). Linux gives two
// kinds of echo socket: an unprivileged datagram one, allowed to the groups
// in net.ipv4.ping_group_range (for both families), whose identifier the
// kernel chooses, which only sees its own replies and reports errors through
// its error queue; and a raw one (root or CAP_NET_RAW), which sees every
// ICMP packet (IPv4: with its IP header), so its user must pick out the
// replies and error reports that are its own.
enum class IcmpKind { Datagram, Raw };

struct IcmpSocket {
  int fd = -1;
  IcmpKind kind = IcmpKind::Datagram;
};

// Opens a non-blocking, close-on-exec echo socket of family (AF_INET or
// AF_INET6), datagram where allowed, raw otherwise; fd is -1 (errno kept)
// when neither can be opened.
IcmpSocket OpenIcmpSocket(int family = AF_INET);
std::optional<int> OpenIcmpSocketOfKind(IcmpKind kind, int family = AF_INET);

// Can this process open either kind? If not, why says what the user can
// change: the sysctl or the binary's capability.
bool CanOpenIcmp(std::string* why);

// Asks for a receive buffer of at least bytes, beyond the usual ceiling
// where the process may; the size obtained.
int GrowReceiveBuffer(int fd, int bytes);

inline constexpr std::size_t kIcmpHeaderSize = 8;
inline constexpr std::uint8_t kEchoData = 0xAA;

// An echo request of dataSize bytes of 0xAA. IPv4: checksum set; IPv6: the
// kernel sets it, as it must cover the addresses.
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::size_t dataSize, int family = AF_INET);

// An answer to one of our echo requests: its reply, or an error report
// (unreachable, time exceeded, ...) that quotes the request. Who sent it is
// for the caller to judge.
struct EchoAnswer {
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::size_t dataSize = 0;  // of a reply
  bool error = false;
};

// The answer in what one receive from a socket of kind and family gave
// (raw IPv4: IP header first), or nothing for any other packet: requests,
// reports about other traffic, runts.
std::optional<EchoAnswer> ParseEchoAnswer(const std::uint8_t* packet, std::size_t size,
                                          IcmpKind kind, int family = AF_INET);

// The wall clock (CLOCK_REALTIME) as the kernel stamps arriving packets
// with it: the send time of an echo is taken on it so that the round trip
// ends when the answer arrived, not when the program got to it.
using WallTime = std::chrono::nanoseconds;
WallTime WallClockNow();

// One packet taken from an echo socket: who sent it and, where the kernel
// stamped it, when it arrived.
struct ReceivedPacket {
  std::size_t size = 0;
  sockaddr_storage from{};
  std::optional<WallTime> arrived;
};
// Nothing (errno set) when the socket has nothing or fails.
std::optional<ReceivedPacket> ReceivePacket(int fd, std::uint8_t* buffer, std::size_t capacity);

// An ICMP error report taken from a datagram socket's error queue: the
// sequence of the request it is about, the address that sent it and, where
// stamped, when it arrived.
struct QueuedEchoError {
  std::uint16_t sequence = 0;
  sockaddr_storage offender{};
  std::optional<WallTime> arrived;
};
// Nothing once the queue is empty; a report that did not come from the
// network (a local error) gives an offender of family AF_UNSPEC.
std::optional<QueuedEchoError> TakeQueuedError(int fd);

std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size);

}  // namespace kestrelon
