#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrelon {

// The ICMP echo layer. Linux gives two kinds of echo socket: an unprivileged
// datagram one, allowed to the groups in net.ipv4.ping_group_range, whose
// identifier the kernel chooses and which only sees its own replies; and a
// raw one (root or CAP_NET_RAW), which sees every ICMP packet with its IP
// header, so its user must pick out the replies that are its own.
enum class IcmpKind { Datagram, Raw };

struct IcmpSocket {
  int fd = -1;
  IcmpKind kind = IcmpKind::Datagram;
};

// Opens a non-blocking, close-on-exec echo socket, datagram where allowed,
// raw otherwise; fd is -1 (errno kept) when neither can be opened.
IcmpSocket OpenIcmpSocket();
std::optional<int> OpenIcmpSocketOfKind(IcmpKind kind);

// Can this process open either kind? If not, why says what the user can
// change: the sysctl or the binary's capability.
bool CanOpenIcmp(std::string* why);

// Asks for a receive buffer of at least bytes, beyond the usual ceiling
// where the process may; the size obtained.
int GrowReceiveBuffer(int fd, int bytes);

inline constexpr std::size_t kIcmpHeaderSize = 8;
inline constexpr std::uint8_t kEchoData = 0xAA;

// An echo request of dataSize bytes of 0xAA, checksum set.
std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::size_t dataSize);

struct EchoReply {
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::size_t dataSize = 0;
};

// The echo reply in what one receive gave (raw: IP header first), or nothing
// for any other packet: requests, errors reported by routers, runts.
std::optional<EchoReply> ParseEchoReply(const std::uint8_t* packet, std::size_t size,
                                        IcmpKind kind);

std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size);

}  // namespace kestrelon
