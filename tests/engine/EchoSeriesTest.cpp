// Several echoes per check against a lossy, slow host of the test's own (a
// responder that answers after 150 ms ± 10 and leaves one request in four
// unanswered), with both kinds of echo socket.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>

#include "engine/EchoService.h"
#include "engine/Engine.h"
#include "tests/engine/EchoResponder.h"
#include "tests/engine/EngineTestFrame.h"
#include "tests/engine/NetnsLab.h"
#include "tests/support/EngineRig.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;
using test::InNamespace;
using test::NetnsLab;

constexpr const char* kLossy = "198.18.2.5";
constexpr const char* kLossy6 = "2001:db8:2::5";
constexpr auto kDelay = 150ms;
constexpr test::EchoResponder::Lossy kOneInFourLost{10ms, 4};

NetnsLab& Lab() { return test::SharedLab(); }

class EchoSeriesTest : public ::testing::TestWithParam<IcmpKind> {
 protected:
  static void SetUpTestSuite() {
    if (!Lab().Ready()) return;
    // Already there when another suite of this program added them.
    Lab().Exec("s", std::string("ip addr add ") + kLossy + "/32 dev s0");
    Lab().Exec("s", std::string("ip -6 addr add ") + kLossy6 + "/128 dev s0 nodad");
  }
  void SetUp() override {
    if (!Lab().Ready()) GTEST_SKIP() << "no test network: " << Lab().Why();
    ASSERT_TRUE(Lab().OpenPingGroups(GetParam() == IcmpKind::Datagram));
  }

  // The lossy host at address, fresh: its spread of delays starts anew.
  std::unique_ptr<test::EchoResponder> LossyHost(const char* address) {
    auto host = std::make_unique<test::EchoResponder>(Lab().Name("s"), address, kDelay,
                                                      std::nullopt, kOneInFourLost);
    return host->Ready() ? std::move(host) : nullptr;
  }

  std::vector<std::optional<EchoRtt>> Echoes(const char* address, EchoService::Plan plan) {
    InNamespace client(Lab().Name("c"));
    asio::io_context io;
    EchoService echo(io);
    const auto destination = asio::ip::make_address(address);
    std::vector<std::optional<EchoRtt>> rtts;
    if (!echo.Open(destination)) return rtts;
    asio::co_spawn(io, echo.Echoes(destination, 32, plan),
                   [&](std::exception_ptr, std::vector<std::optional<EchoRtt>> result) {
                     rtts = std::move(result);
                     echo.Close();
                   });
    io.run();
    return rtts;
  }
};

TEST_P(EchoSeriesTest, LossAndMedianOfALossySlowHost) {
  for (const char* address : {kLossy, kLossy6}) {
    SCOPED_TRACE(address);
    const auto host = LossyHost(address);
    ASSERT_TRUE(host);
    const CheckEchoes figures = SummariseEchoes(Echoes(address, {20, 50ms, 1s}));
    EXPECT_EQ(figures.sent, 20u);
    EXPECT_EQ(figures.LossPercent(), 25.0);
    ASSERT_TRUE(figures.median && figures.min && figures.max && figures.jitter);
    EXPECT_LE(*figures.median > kDelay ? *figures.median - kDelay : kDelay - *figures.median, 2ms);
    EXPECT_GE(*figures.min, kDelay - 10ms);
    EXPECT_LT(*figures.max, kDelay + 15ms);
    EXPECT_GT(*figures.jitter, 0us);
  }
}

// The requests of one check leave spacing apart, as many as asked for.
TEST_P(EchoSeriesTest, EchoCountsAndSpacing) {
  struct Case {
    std::uint32_t echoes;
    std::chrono::milliseconds spacing;
  };
  for (const Case c : {Case{1, 200ms}, Case{3, 20ms}, Case{5, 200ms}, Case{4, 60ms}}) {
    SCOPED_TRACE(std::to_string(c.echoes) + " echoes " + std::to_string(c.spacing.count()) + " ms");
    const auto host = LossyHost(kLossy);
    ASSERT_TRUE(host);
    const auto rtts = Echoes(kLossy, {c.echoes, c.spacing, 1s});
    EXPECT_EQ(rtts.size(), c.echoes);
    const auto arrivals = host->Arrivals();
    ASSERT_EQ(arrivals.size(), c.echoes);
    // On a schedule from the first: a late request does not delay the rest.
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      EXPECT_GE(arrivals[i] - arrivals[0], i * c.spacing - 1ms) << i;
      EXPECT_LT(arrivals[i] - arrivals[0], i * c.spacing + 50ms) << i;
    }
    // The fourth request is the one lost.
    for (std::size_t i = 0; i < rtts.size(); ++i) EXPECT_EQ(rtts[i].has_value(), i != 3) << i;
  }
}

class EchoChecksTest : public EchoSeriesTest, protected test::EngineRig<test::EngineTestFrame> {
 protected:
  void SetUp() override {
    EchoSeriesTest::SetUp();
    if (IsSkipped()) return;
    InNamespace client(Lab().Name("c"));
    engine_ = std::make_unique<Engine>(Context());
  }
  void TearDown() override {
    if (engine_) engine_->Shutdown();
  }
  int AddHost(const char* name, std::uint32_t echoes, std::uint32_t retries) {
    HostRecord host;
    host.name = name;
    host.echoes = echoes;
    host.echoSpacing = 200;
    host.retries = retries;
    host.timeout = 1;
    host.interval = 1;
    host.packetSize = 32;
    return EngineRig::AddHost(host);
  }
  void CheckOnce(int position) {
    engine_->StartCheck(position);
    ASSERT_TRUE(test::WaitIdle(*engine_));
  }

  std::unique_ptr<Engine> engine_;
};

// The RTT column shows the last check's median, Avg RTT and Loss the checks
// of the window; a check with any answer is alive.
TEST_P(EchoChecksTest, FiguresOfChecksOfFiveEchoes) {
  const auto lossy = LossyHost(kLossy);
  ASSERT_TRUE(lossy);
  const int position = AddHost(kLossy, 5, 3);
  for (int check = 0; check < 4; ++check) {
    CheckOnce(position);
    const HostRecord host = hosts_.Get(position);
    EXPECT_EQ(host.status, Alive);
    EXPECT_EQ(host.echo.lastCheck.sent, 5u) << "no retry while any echo is answered";
    ASSERT_TRUE(host.echo.last);
    EXPECT_EQ(host.echo.last, host.echo.lastCheck.median);
    EXPECT_GE(*host.echo.last, kDelay - 10ms);
    EXPECT_LT(*host.echo.last, kDelay + 12ms);
  }
  const EchoStats figures = hosts_.Get(position).echo;
  EXPECT_EQ(figures.window.size(), 4u);
  EXPECT_EQ(figures.LossPercent(), 25.0) << "5 of 20 requests";
  ASSERT_TRUE(figures.Average());
  EXPECT_LE(*figures.Average() > kDelay ? *figures.Average() - kDelay : kDelay - *figures.Average(),
            3ms);
}

TEST_P(EchoChecksTest, RetriesWhenAllEchoesOfAnAttemptGoUnanswered) {
  const int position = AddHost(test::kLabSilent, 3, 1);
  CheckOnce(position);
  const HostRecord host = hosts_.Get(position);
  EXPECT_EQ(host.status, NoAnswer);
  EXPECT_EQ(host.echo.lastCheck.sent, 6u) << "two attempts of three echoes";
  EXPECT_EQ(host.echo.LossPercent(), 100.0);
  EXPECT_FALSE(host.echo.last);
}

// Slow above 100 ms for 3 checks in a row: the episode and its alert come
// with the third check of the lossy host, and its end with the third check
// after the delay went away.
TEST_P(EchoChecksTest, ASlowEpisodeAfterThreeChecksAndItsEnd) {
  auto responder = LossyHost(kLossy);
  ASSERT_TRUE(responder);
  const int position = AddHost(kLossy, 5, 3);
  hosts_.Edit([&](HostTable::Records& records, int) {
    HostRecord& host = records[static_cast<std::size_t>(position)];
    host.slowAbove = 100;
    host.slowChecks = 3;
    host.notificationAlert = 1;
    host.notification.notificationSchedule = {1, 1, 100};
  });
  const auto summaries = [&] {
    std::vector<std::string> shown;
    for (const auto& n : frame_.Notifications()) shown.push_back(n.request.summary);
    return shown;
  };
  for (int check = 1; check <= 3; ++check) {
    CheckOnce(position);
    EXPECT_EQ(hosts_.Get(position).episode.slow, check == 3) << check;
  }
  const std::vector<std::string> slow = summaries();
  ASSERT_EQ(slow.size(), 1u);
  // 5 requests a check, every 4th lost: one or two of them.
  const CheckEchoes last = hosts_.Get(position).echo.lastCheck;
  EXPECT_EQ(slow[0], "Kestrelon - " + std::string(kLossy) + " - " + SlowSummary(last));
  EXPECT_TRUE(last.received == 3 || last.received == 4) << last.received;
  EXPECT_EQ(hosts_.Get(position).counters, AlertCounters{});

  responder.reset();
  responder = std::make_unique<test::EchoResponder>(Lab().Name("s"), kLossy, 0ms);
  ASSERT_TRUE(responder->Ready());
  for (int check = 1; check <= 3; ++check) {
    CheckOnce(position);
    EXPECT_EQ(hosts_.Get(position).episode.slow, check < 3) << check;
  }
  EXPECT_EQ(summaries(), (std::vector<std::string>{
                             slow[0], "Kestrelon - " + std::string(kLossy) + " - Back to normal"}));
}

const auto kKinds = ::testing::Values(IcmpKind::Datagram, IcmpKind::Raw);
std::string KindName(const ::testing::TestParamInfo<IcmpKind>& info) {
  return info.param == IcmpKind::Datagram ? "Datagram" : "Raw";
}
INSTANTIATE_TEST_SUITE_P(BothSocketKinds, EchoSeriesTest, kKinds, KindName);
INSTANTIATE_TEST_SUITE_P(BothSocketKinds, EchoChecksTest, kKinds, KindName);

}  // namespace
}  // namespace kestrelon
