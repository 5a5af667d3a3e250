// Echo requests as they leave, replies as they are recognised, and which
// socket the process may open.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/Icmp.h"
#include "tests/engine/NetnsLab.h"

namespace kestrelon {
namespace {

// Turns a built echo request into a reply by overwriting only the type byte, so identifier,
// sequence, data and checksum stay as sent; 0 is the IPv4 echo reply, and the IPv6 cases pass 129.
std::vector<std::uint8_t> AsReply(std::vector<std::uint8_t> packet, std::uint8_t type = 0) {
  packet[0] = type;
  return packet;
}

// Prepends an IPv4 header of `words` 32-bit words, zero except the version/length byte and
// protocol; for example words 6 gives 24 bytes starting 0x46, four bytes of options.
std::vector<std::uint8_t> WithIpHeader(std::vector<std::uint8_t> packet, int words,
                                       std::uint8_t protocol = 1) {
  std::vector<std::uint8_t> ip(static_cast<std::size_t>(words) * 4, 0);
  ip[0] = static_cast<std::uint8_t>(0x40 | words);
  ip[9] = protocol;
  ip.insert(ip.end(), packet.begin(), packet.end());
  return ip;
}

// IPv6's header is a fixed 40 bytes with no length field; 58 marks ICMPv6, and the UDP case passes
// 17.
std::vector<std::uint8_t> WithIpv6Header(std::vector<std::uint8_t> packet,
                                         std::uint8_t nextHeader = 58) {
  std::vector<std::uint8_t> ip(40, 0);
  ip[0] = 0x60;
  ip[6] = nextHeader;
  ip.insert(ip.end(), packet.begin(), packet.end());
  return ip;
}

// An error report of type and code quoting what was sent.
std::vector<std::uint8_t> Report(std::uint8_t type, std::uint8_t code,
                                 const std::vector<std::uint8_t>& quoted) {
  // Eight header bytes, with checksum and the unused word left zero, then the quoted IP packet.
  std::vector<std::uint8_t> report{type, code, 0, 0, 0, 0, 0, 0};
  report.insert(report.end(), quoted.begin(), quoted.end());
  return report;
}

TEST(EchoRequest, CarriesItsNumbersDataAndAValidChecksum) {
  // Sizes cover an empty payload, an odd length that the checksum must pad, and a large one.
  for (std::size_t size : {0u, 8u, 37u, 512u}) {
    SCOPED_TRACE(size);
    const auto packet = BuildEchoRequest(0x1234, 0xBEEF, size);
    ASSERT_EQ(packet.size(), kIcmpHeaderSize + size);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    EXPECT_EQ((std::vector<std::uint8_t>(packet.begin() + 4, packet.begin() + 8)),
              (std::vector<std::uint8_t>{0x12, 0x34, 0xBE, 0xEF}));
    EXPECT_TRUE(std::all_of(packet.begin() + 8, packet.end(), [](auto b) { return b == 0xAA; }));
    // Summing a packet together with its own correct checksum folds to zero.
    EXPECT_EQ(InternetChecksum(packet.data(), packet.size()), 0);
  }
  const auto v6 = BuildEchoRequest(0x1234, 0xBEEF, 32, AF_INET6);
  EXPECT_EQ(v6[0], 128);
  // The IPv6 request leaves its checksum field zero.
  EXPECT_EQ(v6[2] | v6[3], 0) << "the kernel sets an ICMPv6 checksum";
}

TEST(EchoAnswer, RepliesAndReportsQuotingOurRequestAreRecognised) {
  const auto request = BuildEchoRequest(7, 300, 56);
  const auto request6 = BuildEchoRequest(7, 300, 56, AF_INET6);
  const auto udp = std::vector<std::uint8_t>(16, 0);
  struct Case {
    const char* label;
    std::vector<std::uint8_t> packet;
    IcmpKind kind;
    int family;
    std::optional<bool> error;  // nothing: not recognised
  };
  // Raw IPv4 packets begin with an IP header whose length must be read from its low nibble, while
  // IPv6 answers look the same for either kind. Reports count only when their quote, behind its
  // own header of any length, holds our request; the identifier and sequence are read from that
  // quote.
  const Case cases[] = {
      {"datagram reply", AsReply(request), IcmpKind::Datagram, AF_INET, false},
      {"raw reply", WithIpHeader(AsReply(request), 5), IcmpKind::Raw, AF_INET, false},
      {"raw reply with IP options", WithIpHeader(AsReply(request), 6), IcmpKind::Raw, AF_INET,
       false},
      {"raw reply read as datagram", WithIpHeader(AsReply(request), 5), IcmpKind::Datagram,
       AF_INET, std::nullopt},
      {"our own request", request, IcmpKind::Datagram, AF_INET, std::nullopt},
      {"prohibited report", WithIpHeader(Report(3, 13, WithIpHeader(request, 5)), 5),
       IcmpKind::Raw, AF_INET, true},
      {"time exceeded report", WithIpHeader(Report(11, 0, WithIpHeader(request, 6)), 5),
       IcmpKind::Raw, AF_INET, true},
      {"report about a UDP datagram", WithIpHeader(Report(3, 3, WithIpHeader(udp, 5, 17)), 5),
       IcmpKind::Raw, AF_INET, std::nullopt},
      {"redirect", WithIpHeader(Report(5, 1, WithIpHeader(request, 5)), 5), IcmpKind::Raw,
       AF_INET, std::nullopt},
      {"report cut inside the quote", WithIpHeader(Report(3, 13, WithIpHeader({8, 0, 0}, 5)), 5),
       IcmpKind::Raw, AF_INET, std::nullopt},
      {"runt", {0, 0, 0, 0, 0}, IcmpKind::Datagram, AF_INET, std::nullopt},
      {"IP header longer than the packet", WithIpHeader({}, 15), IcmpKind::Raw, AF_INET,
       std::nullopt},
      {"IPv6 reply", AsReply(request6, 129), IcmpKind::Raw, AF_INET6, false},
      {"IPv6 reply, datagram", AsReply(request6, 129), IcmpKind::Datagram, AF_INET6, false},
      {"IPv6 request", request6, IcmpKind::Raw, AF_INET6, std::nullopt},
      {"IPv6 prohibited report", Report(1, 1, WithIpv6Header(request6)), IcmpKind::Raw, AF_INET6,
       true},
      {"IPv6 report about UDP", Report(1, 4, WithIpv6Header(udp, 17)), IcmpKind::Raw, AF_INET6,
       std::nullopt},
      {"IPv4 reply on an IPv6 socket", AsReply(request), IcmpKind::Raw, AF_INET6, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // An empty error in a case means the parser must return nothing at all.
    const auto answer = ParseEchoAnswer(c.packet.data(), c.packet.size(), c.kind, c.family);
    ASSERT_EQ(answer.has_value(), c.error.has_value());
    if (!answer) continue;
    // Replies and reports both carry identifier 7 and sequence 300, but only replies are checked
    // for the 56 data bytes.
    EXPECT_EQ(answer->error, *c.error);
    EXPECT_EQ(answer->identifier, 7);
    EXPECT_EQ(answer->sequence, 300);
    if (!answer->error) {
      EXPECT_EQ(answer->dataSize, 56u);
    }
  }
}

// Runs probe in a child process that has given up root, in the lab's client
// namespace; its exit status is the result.
int AsUnprivilegedChild(const std::string& netns, int (*probe)()) {
  // Forking keeps the dropped privileges and namespace out of the test process. The child exits
  // 100 if either step fails, and the parent reports 101 for an abnormal end, so probes must use
  // other codes.
  const pid_t child = ::fork();
  if (child == 0) {
    test::InNamespace in(netns);
    // The group must go before the user, since after setuid the process may no longer change its
    // group.
    if (!in.Entered() || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(probe());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(IcmpSocket, KindFollowsPingGroupRange) {
  test::NetnsLab& lab = test::SharedLab();
  if (!lab.Ready()) GTEST_SKIP() << "no test network: " << lab.Why();
  for (bool open : {true, false}) {
    SCOPED_TRACE(open ? "groups allowed" : "no group allowed");
    // The client namespace's ping_group_range decides which kind root gets: Datagram when every
    // group is allowed, Raw when none is.
    ASSERT_TRUE(lab.OpenPingGroups(open));
    {
      test::InNamespace client(lab.Name("c"));
      const IcmpSocket socket = OpenIcmpSocket();
      ASSERT_GE(socket.fd, 0);
      EXPECT_EQ(socket.kind, open ? IcmpKind::Datagram : IcmpKind::Raw);
      // Root may pass the usual ceiling: room for a full round of replies.
      EXPECT_GE(GrowReceiveBuffer(socket.fd, 1 << 21), 1 << 21);
      ::close(socket.fd);
    }
    // Without root only the datagram kind is left, and the message says what to change.
    const int canOpen = AsUnprivilegedChild(lab.Name("c"), [] {
      std::string why;
      // Returning 1 means an ICMP socket could be opened without root, which is expected only
      // while the groups are open.
      if (CanOpenIcmp(&why)) return 1;
      // When no socket can be had, the message must name both the sysctl and the capability that
      // would allow one.
      const bool namesFix = why.find("net.ipv4.ping_group_range") != std::string::npos &&
                            why.find("setcap cap_net_raw+ep") != std::string::npos;
      return namesFix ? 0 : 2;
    });
    EXPECT_EQ(canOpen, open ? 1 : 0);
  }
}

}  // namespace
}  // namespace kestrelon
