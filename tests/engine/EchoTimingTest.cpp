// An echo's round trip ends when its answer arrived, not when the engine
// thread got round to it: with every kind of socket and both families, an
// answer read only after the thread was held up is still timed as it came.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <thread>

#include "engine/EchoService.h"
#include "tests/engine/EchoResponder.h"
#include "tests/engine/NetnsLab.h"

namespace kestrelon {
namespace {

using test::InNamespace;
using test::NetnsLab;

constexpr auto kHeldUp = std::chrono::milliseconds(200);

// The kernel turns arrival stamps on for all sockets a moment after the
// first one asks (a deferred switch); until then a packet is stamped only
// when it is read. A program keeps its socket open, so it waits this out
// once; a test that opens fresh sockets holds one open and waits for the
// switch: a datagram read 20 ms after it arrived carries the earlier time.
class ArrivalStampsOn {
 public:
  ArrivalStampsOn() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof self;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&self), size);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &size);
    for (int tries = 0; tries < 100 && !on_; ++tries) {
      ::sendto(fd_, "x", 1, 0, reinterpret_cast<sockaddr*>(&self), size);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::uint8_t byte;
      const auto packet = ReceivePacket(fd_, &byte, 1);
      on_ = packet && packet->arrived &&
            WallClockNow() - *packet->arrived >= std::chrono::milliseconds(15);
    }
  }
  ~ArrivalStampsOn() { ::close(fd_); }
  bool On() const { return on_; }

 private:
  int fd_;
  bool on_ = false;
};

class EchoTimingTest : public ::testing::TestWithParam<IcmpKind> {
 protected:
  void SetUp() override {
    if (!Lab().Ready()) GTEST_SKIP() << "no test network: " << Lab().Why();
    ASSERT_TRUE(Lab().OpenPingGroups(GetParam() == IcmpKind::Datagram));
  }
  static NetnsLab& Lab() { return test::SharedLab(); }

  // One echo to address, with the thread held up right after it was sent.
  std::optional<EchoService::Rtt> EchoHeldUp(const std::string& address) {
    InNamespace client(Lab().Name("c"));
    asio::io_context io;
    EchoService echo(io);
    const auto destination = asio::ip::make_address(address);
    if (!echo.Open(destination)) return std::nullopt;
    std::optional<EchoService::Rtt> rtt;
    asio::co_spawn(io, echo.Echoes(destination, 32, {1, {}, std::chrono::seconds(5)}),
                   [&](std::exception_ptr, std::vector<std::optional<EchoService::Rtt>> result) {
                     if (!result.empty()) rtt = result.front();
                     echo.Close();
                   });
    asio::post(io, [] { std::this_thread::sleep_for(kHeldUp); });
    io.run();
    return rtt;
  }
};

TEST_P(EchoTimingTest, AnswerIsTimedWhenItArrived) {
  const ArrivalStampsOn stamps;
  ASSERT_TRUE(stamps.On());
  // The refusing host answers with an error report, which a datagram socket
  // takes from its error queue.
  test::EchoResponder refusing(Lab().Name("s"), test::kLabResponder, std::chrono::milliseconds(0),
                               test::EchoResponder::Error{3, 13});
  ASSERT_TRUE(refusing.Ready());
  for (const char* address : {"127.0.0.1", "::1", test::kLabHost, test::kLabHost6,
                              test::kLabResponder}) {
    SCOPED_TRACE(address);
    const auto rtt = EchoHeldUp(address);
    ASSERT_TRUE(rtt);
    EXPECT_LT(*rtt, kHeldUp / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(BothSocketKinds, EchoTimingTest,
                         ::testing::Values(IcmpKind::Datagram, IcmpKind::Raw),
                         [](const auto& info) {
                           return info.param == IcmpKind::Datagram ? "Datagram" : "Raw";
                         });

}  // namespace
}  // namespace kestrelon
