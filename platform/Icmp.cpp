#include "platform/Icmp.h"

#include <fcntl.h>
#include <netinet/ip.h>
#include <linux/icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kestrelon {
namespace {

constexpr std::uint8_t kEchoReplyType = 0;
constexpr std::uint8_t kEchoRequestType = 8;

std::uint16_t ReadBigEndian16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::string ProcessBinaryPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("kestrelon");
}

std::string CurrentPingGroupRange() {
  std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
  std::string low, high;
  in >> low >> high;
  return in ? low + " " + high : std::string("unknown");
}

}  // namespace

std::optional<int> OpenIcmpSocketOfKind(IcmpKind kind) {
  const int type = kind == IcmpKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
  const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return std::nullopt;
  if (kind == IcmpKind::Raw) {
    // A raw socket sees every ICMP packet of the host; let only replies through.
    icmp_filter filter{~(1u << ICMP_ECHOREPLY)};
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  }
  return fd;
}

IcmpSocket OpenIcmpSocket() {
  if (auto fd = OpenIcmpSocketOfKind(IcmpKind::Datagram)) return {*fd, IcmpKind::Datagram};
  const int datagramErrno = errno;
  if (auto fd = OpenIcmpSocketOfKind(IcmpKind::Raw)) return {*fd, IcmpKind::Raw};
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
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += ReadBigEndian16(data + i);
  if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                           std::size_t dataSize) {
  std::vector<std::uint8_t> packet(kIcmpHeaderSize + dataSize, kEchoData);
  packet[0] = kEchoRequestType;
  packet[1] = 0;
  packet[2] = packet[3] = 0;
  packet[4] = static_cast<std::uint8_t>(identifier >> 8);
  packet[5] = static_cast<std::uint8_t>(identifier);
  packet[6] = static_cast<std::uint8_t>(sequence >> 8);
  packet[7] = static_cast<std::uint8_t>(sequence);
  const std::uint16_t checksum = InternetChecksum(packet.data(), packet.size());
  packet[2] = static_cast<std::uint8_t>(checksum >> 8);
  packet[3] = static_cast<std::uint8_t>(checksum);
  return packet;
}

std::optional<EchoReply> ParseEchoReply(const std::uint8_t* packet, std::size_t size,
                                        IcmpKind kind) {
  if (kind == IcmpKind::Raw) {
    if (size < sizeof(iphdr)) return std::nullopt;
    const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    if (headerSize < sizeof(iphdr) || size < headerSize) return std::nullopt;
    packet += headerSize;
    size -= headerSize;
  }
  if (size < kIcmpHeaderSize || packet[0] != kEchoReplyType || packet[1] != 0)
    return std::nullopt;
  return EchoReply{ReadBigEndian16(packet + 4), ReadBigEndian16(packet + 6),
                   size - kIcmpHeaderSize};
}

}  // namespace kestrelon
