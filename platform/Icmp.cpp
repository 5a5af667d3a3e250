/*
 * Opens, configures and uses ICMP echo sockets for IPv4 and IPv6, trying datagram sockets first
 * and raw ones after. Requests carry identifier and sequence in network order. ReceivePacket takes
 * a packet with the kernel's arrival stamp, and ParseEchoAnswer turns an echo reply, or an error
 * report quoting a request, into an EchoAnswer. Datagram sockets get their error reports through
 * the socket's error queue instead, which TakeQueuedError reads. CanOpenIcmp opens a socket only
 * to test it, and when none opens it explains what to change.
 */
#include "platform/Icmp.h"

#include <fcntl.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/ip.h>
#include <netinet/ip6.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

namespace kestrelon {
namespace {

constexpr std::uint8_t kEchoReplyType = 0;
constexpr std::uint8_t kEchoRequestType = 8;
constexpr std::uint8_t kEchoReplyType6 = 129;
constexpr std::uint8_t kEchoRequestType6 = 128;
constexpr std::uint8_t kIcmpProtocol = 1, kIcmp6Protocol = 58;

// The error reports that quote the request they are about.
constexpr std::uint8_t kErrorTypes[] = {ICMP_DEST_UNREACH, ICMP_SOURCE_QUENCH, ICMP_TIME_EXCEEDED,
                                        ICMP_PARAMETERPROB};
constexpr std::uint8_t kErrorTypes6[] = {ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG,
                                         ICMP6_TIME_EXCEEDED, ICMP6_PARAM_PROB};

std::uint16_t ReadBigEndian16(const std::uint8_t* p) {
  // Network byte order: p[0] is the high byte.
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

bool IsErrorType(std::uint8_t type, int family) {
  if (family == AF_INET6) return std::ranges::find(kErrorTypes6, type) != std::end(kErrorTypes6);
  return std::ranges::find(kErrorTypes, type) != std::end(kErrorTypes);
}

// Skips an IPv4 header; nothing when the packet is shorter than it says.
std::optional<std::size_t> Ipv4HeaderSize(const std::uint8_t* packet, std::size_t size) {
  if (size < sizeof(iphdr)) return std::nullopt;
  // The low four bits of the first byte give the header length in 4-byte words; 0x45 gives 20
  // bytes, and options make it larger.
  const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
  if (headerSize < sizeof(iphdr) || size < headerSize) return std::nullopt;
  return headerSize;
}

// The echo request an error report quotes after its own header: the
// original IP header, then at least the first 8 bytes of the request.
std::optional<EchoAnswer> QuotedRequest(const std::uint8_t* quote, std::size_t size, int family) {
  // IPv6 quotes a fixed-size header whose next-header byte, at offset 6, must be ICMPv6; an IPv4
  // header varies in size and has its protocol byte at offset 9.
  std::size_t ipHeader = sizeof(ip6_hdr);
  if (family == AF_INET6) {
    if (size < ipHeader || quote[6] != kIcmp6Protocol) return std::nullopt;
  } else {
    const auto header = Ipv4HeaderSize(quote, size);
    if (!header || quote[9] != kIcmpProtocol) return std::nullopt;
    ipHeader = *header;
  }
  quote += ipHeader;
  size -= ipHeader;
  const std::uint8_t requestType = family == AF_INET6 ? kEchoRequestType6 : kEchoRequestType;
  if (size < kIcmpHeaderSize || quote[0] != requestType) return std::nullopt;
  // Identifier and sequence are read from offsets 4 and 6 of the quoted request. The trailing 0
  // and true set it apart from a reply, which passes its data size and false.
  return EchoAnswer{ReadBigEndian16(quote + 4), ReadBigEndian16(quote + 6), 0, true};
}

void ReportErrorsToQueue(int fd, int family) {
  const int on = 1;
  // Without this option a datagram socket keeps no ICMP error reports for TakeQueuedError to read.
  if (family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
  else ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
}

// A raw socket sees every ICMP packet of the host; let only replies and
// error reports through.
void FilterRawSocket(int fd, int family) {
  if (family == AF_INET6) {
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(kEchoReplyType6, &filter);
    for (std::uint8_t type : kErrorTypes6) ICMP6_FILTER_SETPASS(type, &filter);
    ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    return;
  }
  // ICMP_FILTER blocks each type whose bit is set, so the filter is the complement of the types to
  // pass. Each type passed is below 32, so it fits the mask.
  std::uint32_t pass = 1u << ICMP_ECHOREPLY;
  for (std::uint8_t type : kErrorTypes) pass |= 1u << type;
  icmp_filter filter{~pass};
  ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
}

// Every packet the socket takes in, error reports included, carries the
// time it arrived.
void StampArrivals(int fd) {
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

std::optional<WallTime> ArrivalStamp(msghdr& message) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    // The stamp is wall-clock time, like WallClockNow, so the two can be compared.
    return std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
  }
  return std::nullopt;
}

std::string ProcessBinaryPath() {
  char path[4096];
  // readlink writes no terminating zero, so its length n is used. On failure the bare program name
  // goes into the hint.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("kestrelon");
}

std::string CurrentPingGroupRange() {
  std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
  std::string low, high;
  in >> low >> high;
  // A file that cannot be read, or holds fewer than two values, shows as "unknown".
  return in ? low + " " + high : std::string("unknown");
}

}  // namespace

std::optional<int> OpenIcmpSocketOfKind(IcmpKind kind, int family) {
  const int type = kind == IcmpKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
  const int protocol = family == AF_INET6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
  const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (fd < 0) return std::nullopt;
  // A raw socket sees replies and reports directly and gets a type filter; a datagram socket gets
  // its reports queued instead.
  if (kind == IcmpKind::Raw) FilterRawSocket(fd, family);
  else ReportErrorsToQueue(fd, family);
  StampArrivals(fd);
  return fd;
}

IcmpSocket OpenIcmpSocket(int family) {
  if (auto fd = OpenIcmpSocketOfKind(IcmpKind::Datagram, family))
    return {*fd, IcmpKind::Datagram};
  // errno is saved here because the raw attempt overwrites it.
  const int datagramErrno = errno;
  if (auto fd = OpenIcmpSocketOfKind(IcmpKind::Raw, family)) return {*fd, IcmpKind::Raw};
  // The datagram failure is the one the user can most easily change.
  if (errno == EPERM || errno == EACCES) errno = datagramErrno;
  return {};
}

bool CanOpenIcmp(std::string* why) {
  const IcmpSocket socket = OpenIcmpSocket();
  if (socket.fd >= 0) {
    ::close(socket.fd);
    return true;
  }
  if (why) {
    *why = "Unable to open the ICMP echo service (" + std::string(std::strerror(errno)) +
           ").\n\nAllow your group to send echo requests, for example with\n"
           "    sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
           "(now: \"" + CurrentPingGroupRange() + "\"), or give the program the right to "
           "use raw sockets:\n    sudo setcap cap_net_raw+ep " + ProcessBinaryPath();
  }
  return false;
}

int GrowReceiveBuffer(int fd, int bytes) {
  // SO_RCVBUFFORCE passes net.core.rmem_max for privileged processes; the
  // plain option is capped by it.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  int granted = 0;
  socklen_t length = sizeof granted;
  ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  return granted;
}

std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  // Adds 16-bit big-endian words; an odd last byte counts as the high half of a word padded with
  // zero. The carries are then folded back in until the sum fits 16 bits, and its complement is
  // returned.
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += ReadBigEndian16(data + i);
  if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::size_t dataSize, int family) {
  // Every byte starts as kEchoData, so the data needs no more filling, and the checksum field
  // stays zero while the checksum is worked out.
  std::vector<std::uint8_t> packet(kIcmpHeaderSize + dataSize, kEchoData);
  packet[0] = family == AF_INET6 ? kEchoRequestType6 : kEchoRequestType;
  packet[1] = 0;
  packet[2] = packet[3] = 0;
  packet[4] = static_cast<std::uint8_t>(identifier >> 8);
  packet[5] = static_cast<std::uint8_t>(identifier);
  packet[6] = static_cast<std::uint8_t>(sequence >> 8);
  packet[7] = static_cast<std::uint8_t>(sequence);
  // ICMPv6 checksums cover the IPv6 pseudo-header, and the kernel computes them itself, so the
  // field stays zero.
  if (family == AF_INET6) return packet;
  const std::uint16_t checksum = InternetChecksum(packet.data(), packet.size());
  packet[2] = static_cast<std::uint8_t>(checksum >> 8);
  packet[3] = static_cast<std::uint8_t>(checksum);
  return packet;
}

std::optional<EchoAnswer> ParseEchoAnswer(const std::uint8_t* packet, std::size_t size,
                                          IcmpKind kind, int family) {
  // Only a raw IPv4 socket hands over the IP header; raw IPv6 and datagram sockets start at the
  // ICMP header.
  if (kind == IcmpKind::Raw && family == AF_INET) {
    const auto header = Ipv4HeaderSize(packet, size);
    if (!header) return std::nullopt;
    packet += *header;
    size -= *header;
  }
  if (size < kIcmpHeaderSize) return std::nullopt;
  const std::uint8_t replyType = family == AF_INET6 ? kEchoReplyType6 : kEchoReplyType;
  // A reply must have code 0, and its data size is whatever follows the ICMP header.
  if (packet[0] == replyType && packet[1] == 0)
    return EchoAnswer{ReadBigEndian16(packet + 4), ReadBigEndian16(packet + 6),
                      size - kIcmpHeaderSize, false};
  if (!IsErrorType(packet[0], family)) return std::nullopt;
  return QuotedRequest(packet + kIcmpHeaderSize, size - kIcmpHeaderSize, family);
}

WallTime WallClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::optional<ReceivedPacket> ReceivePacket(int fd, std::uint8_t* buffer, std::size_t capacity) {
  ReceivedPacket packet;
  alignas(cmsghdr) std::uint8_t control[128];
  iovec data{buffer, capacity};
  msghdr message{};
  message.msg_name = &packet.from;
  // msg_name receives the sender's address, and the kernel sets msg_namelen to its real length.
  message.msg_namelen = sizeof packet.from;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // MSG_DONTWAIT makes an empty socket return nothing at once instead of blocking.
  const ssize_t size = ::recvmsg(fd, &message, MSG_DONTWAIT);
  if (size < 0) return std::nullopt;
  packet.size = static_cast<std::size_t>(size);
  packet.arrived = ArrivalStamp(message);
  return packet;
}

std::optional<QueuedEchoError> TakeQueuedError(int fd) {
  // The queue gives back the request itself (its ICMP header first) and
  // the report in a control message.
  std::uint8_t request[kIcmpHeaderSize];
  alignas(cmsghdr) std::uint8_t control[512];
  iovec data{request, sizeof request};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // Only the request's ICMP header fits the buffer; a longer queued packet is cut, which still
  // leaves the sequence at offset 6.
  if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return std::nullopt;
  QueuedEchoError queued;
  queued.sequence = ReadBigEndian16(request + 6);
  queued.arrived = ArrivalStamp(message);
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    const bool report = (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                        (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR);
    if (!report) continue;
    const auto* error = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    // Reports that did not come from an ICMP message, such as local errors, are skipped.
    if (error->ee_origin != SO_EE_ORIGIN_ICMP && error->ee_origin != SO_EE_ORIGIN_ICMP6)
      continue;
    const sockaddr* offender = SO_EE_OFFENDER(error);
    // Only as many bytes as the offender's family uses are copied; a later report in the same
    // message overwrites an earlier one.
    const std::size_t size =
        offender->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    std::memcpy(&queued.offender, offender, size);
  }
  return queued;
}

}  // namespace kestrelon
