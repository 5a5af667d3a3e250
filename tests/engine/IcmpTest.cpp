// Echo requests as they leave, replies as they are recognised, and which
// socket the process may open.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/Icmp.h"
#include "tests/engine/NetnsLab.h"

namespace kestrelon {
namespace {

std::vector<std::uint8_t> AsReply(std::vector<std::uint8_t> packet, std::uint8_t type = 0) {
  packet[0] = type;
  return packet;
}

std::vector<std::uint8_t> WithIpHeader(std::vector<std::uint8_t> packet, int words) {
  std::vector<std::uint8_t> ip(static_cast<std::size_t>(words) * 4, 0);
  ip[0] = static_cast<std::uint8_t>(0x40 | words);
  ip.insert(ip.end(), packet.begin(), packet.end());
  return ip;
}

TEST(EchoRequest, CarriesItsNumbersDataAndAValidChecksum) {
  for (std::size_t size : {0u, 8u, 37u, 512u}) {
    SCOPED_TRACE(size);
    const auto packet = BuildEchoRequest(0x1234, 0xBEEF, size);
    ASSERT_EQ(packet.size(), kIcmpHeaderSize + size);
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    EXPECT_EQ((std::vector<std::uint8_t>(packet.begin() + 4, packet.begin() + 8)),
              (std::vector<std::uint8_t>{0x12, 0x34, 0xBE, 0xEF}));
    EXPECT_TRUE(std::all_of(packet.begin() + 8, packet.end(), [](auto b) { return b == 0xAA; }));
    EXPECT_EQ(InternetChecksum(packet.data(), packet.size()), 0);
  }
}

TEST(EchoReply, OnlyEchoRepliesAreRecognised) {
  const auto request = BuildEchoRequest(7, 300, 56);
  struct Case {
    const char* label;
    std::vector<std::uint8_t> packet;
    IcmpKind kind;
    bool recognised;
  };
  const Case cases[] = {
      {"datagram reply", AsReply(request), IcmpKind::Datagram, true},
      {"raw reply", WithIpHeader(AsReply(request), 5), IcmpKind::Raw, true},
      {"raw reply with IP options", WithIpHeader(AsReply(request), 6), IcmpKind::Raw, true},
      {"raw reply read as datagram", WithIpHeader(AsReply(request), 5), IcmpKind::Datagram, false},
      {"our own request", request, IcmpKind::Datagram, false},
      {"router's unreachable report", WithIpHeader(AsReply(request, 3), 5), IcmpKind::Raw, false},
      {"runt", {0, 0, 0, 0, 0}, IcmpKind::Datagram, false},
      {"IP header longer than the packet", WithIpHeader({}, 15), IcmpKind::Raw, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto reply = ParseEchoReply(c.packet.data(), c.packet.size(), c.kind);
    ASSERT_EQ(reply.has_value(), c.recognised);
    if (!reply) continue;
    EXPECT_EQ(reply->identifier, 7);
    EXPECT_EQ(reply->sequence, 300);
    EXPECT_EQ(reply->dataSize, 56u);
  }
}

// Runs probe in a child process that has given up root, in the lab's client
// namespace; its exit status is the result.
int AsUnprivilegedChild(const std::string& netns, int (*probe)()) {
  const pid_t child = ::fork();
  if (child == 0) {
    test::InNamespace in(netns);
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
      if (CanOpenIcmp(&why)) return 1;
      const bool namesFix = why.find("net.ipv4.ping_group_range") != std::string::npos &&
                            why.find("setcap cap_net_raw+ep") != std::string::npos;
      return namesFix ? 0 : 2;
    });
    EXPECT_EQ(canOpen, open ? 1 : 0);
  }
}

}  // namespace
}  // namespace kestrelon
