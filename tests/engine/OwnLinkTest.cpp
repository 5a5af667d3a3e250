// The own link in a network of the test's own: a router between the test
// host and the targets. When the host's link or the router's uplink goes,
// every target fails at once; that is one notice, not an alert per host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "history/HistoryFigures.h"
#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "tests/engine/OwnLinkRig.h"

namespace kestrelon {
namespace {

using Clock = std::chrono::steady_clock;
using test::LinkLab;

constexpr auto kGuard = std::chrono::seconds(120);

// 50 targets with waits a quarter as long as the program's; for the figures,
// KESTRELON_LINK_TARGETS=500 KESTRELON_LINK_SECOND_MS=1000 runs them as the
// program does.
int FromEnvironment(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : otherwise;
}
int TargetCount() { return FromEnvironment("KESTRELON_LINK_TARGETS", 50); }
const std::chrono::milliseconds kProbeSecond{FromEnvironment("KESTRELON_LINK_SECOND_MS", 250)};

LinkLab& Lab() {
  static LinkLab lab(TargetCount());
  return lab;
}

class OwnLinkTest : public ::testing::Test, protected test::OwnLinkRig {
 protected:
  void SetUp() override {
    if (!Lab().Ready()) GTEST_SKIP() << "no test network: " << Lab().Why();
    ASSERT_TRUE(Lab().SetClientLink(true) && Lab().SetRouterUplink(true));
    ASSERT_TRUE(Start(Lab(), TargetCount(), kProbeSecond, &history_));
  }
  void TearDown() override { Stop(); }

  void CheckAll() { ASSERT_TRUE(OwnLinkRig::CheckAll(kGuard)); }
  int Status(int position) const { return hosts_.Get(position).status; }
  bool AllAlive() const {
    for (int i = 0; i < hosts_.Count(); ++i)
      if (Status(i) != Alive) return false;
    return true;
  }
  void StartWatching(LinkSettings settings) {
    engine_->ConfigureLink(std::move(settings));
    ASSERT_TRUE(WaitLinkUp(kGuard));
    CheckAll();
    ASSERT_TRUE(AllAlive());
  }

  // Made before the rig's engine starts; the engine has stopped (TearDown) before it goes.
  HistoryWriter history_{dir_.File("history.sqlite"), UtcSeconds};
};

void Figure(const char* what, double value, const char* unit) {
  std::printf("[ figure ] %s: %.3f %s\n", what, value, unit);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST_F(OwnLinkTest, AnOutageOfTheOwnLinkIsOneNoticeAndNoHostAlert) {
  struct Case {
    const char* label;
    LinkSettings settings;
    bool (LinkLab::*drop)(bool up);
  };
  const Case cases[] = {
      {"the default route's gateway, the host's link goes", {}, &LinkLab::SetClientLink},
      {"a link target upstream, the router's uplink goes",
       {true, {test::kLinkUpstream}},
       &LinkLab::SetRouterUplink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    frame_.Clear();
    StartWatching(c.settings);
    ASSERT_EQ(HostAlerts(), 0);

    const Clock::time_point dropped = Clock::now();
    ASSERT_TRUE((Lab().*c.drop)(false));
    for (int round = 0; round < 3; ++round) CheckAll();
    EXPECT_EQ(Status(0), NoAnswer);
    EXPECT_TRUE(LinkIs(OwnLink::State::Down));
    EXPECT_EQ(HostAlerts(), 0);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].request.summary, "Network connection lost");
    EXPECT_TRUE(Notices()[0].request.critical);
    EXPECT_EQ(frame_.Icons().back(), IDI_OWN_LINK_DOWN);
    Figure("uplink drop to notice", Seconds(Notices()[0].at - dropped), "s");
    Figure("host alerts raised with the uplink down", HostAlerts(), "");

    ASSERT_TRUE((Lab().*c.drop)(true));
    ASSERT_TRUE(WaitLinkUp(kGuard));
    CheckAll();
    EXPECT_TRUE(AllAlive());
    EXPECT_EQ(HostAlerts(), 0);
    ASSERT_EQ(Notices().size(), 2u);
    EXPECT_TRUE(Notices()[1].request.summary.starts_with("Network connection back after "))
        << Notices()[1].request.summary;
    EXPECT_EQ(frame_.Icons().back(), IDI_MONITOR_RUNNING);
  }

  // History kept each outage as "own network down", every failed check in
  // it (the one that found it too), and leaves them out of uptime.
  history_.Flush();
  HistoryStore store(dir_.File("history.sqlite"), true);
  const std::int64_t to = UtcSeconds() + 1;
  const std::vector<LinkDownPeriod> down = store.LinkDown(0, to);
  ASSERT_EQ(down.size(), 2u);
  const SeriesKey first = IdentityOf(LinkLab::Target(0), 0, 0, 0);
  const SeriesHistory h = store.Range(first, 0, to);
  for (const LinkDownPeriod& period : down) {
    int inside = 0;
    for (const Check& c : h.checks) inside += period.Holds(c.time) && c.result == NoAnswer;
    EXPECT_GE(inside, 3) << "the checks made while it was down";
  }
  std::int64_t outside = 0;
  for (const Check& c : h.checks) {
    if (InLinkDown(down, c.time)) continue;
    ++outside;
    EXPECT_EQ(c.result, Alive) << "no failure outside the outages";
  }
  const CheckCounts counts = store.Counts(first, 0, to);
  EXPECT_EQ(counts.checks, outside);
  EXPECT_EQ(counts.good, outside);
}

TEST_F(OwnLinkTest, AHostDownBehindAWorkingLinkAlertsAsBefore) {
  StartWatching({});
  Lab().SetRouterUplink(false);  // the gateway still answers
  CheckAll();
  EXPECT_TRUE(LinkIs(OwnLink::State::Up));
  // Each host: the beep, the box and the notification of its first failure.
  EXPECT_EQ(HostAlerts(), 3 * hosts_.Count());
  EXPECT_TRUE(Notices().empty());
}

TEST_F(OwnLinkTest, WithoutTheLinkCheckEveryHostAlerts) {
  engine_->ConfigureLink({false, {}});
  CheckAll();
  Lab().SetClientLink(false);
  CheckAll();
  EXPECT_EQ(HostAlerts(), 3 * hosts_.Count());
  EXPECT_TRUE(Notices().empty());
}

TEST_F(OwnLinkTest, SleepDropsChecksAndWakeResumesOnceTheLinkAnswers) {
  StartWatching({});
  // The targets stop answering while the checks run; the sleep drops them.
  Lab().SetRouterUplink(false);
  for (int i = 0; i < hosts_.Count(); ++i) engine_->StartCheck(i);
  engine_->Sleep();
  ASSERT_TRUE(test::WaitIdle(*engine_, kGuard));
  EXPECT_EQ(Status(0), Alive) << "a dropped check records nothing";
  EXPECT_EQ(resumed_.load(), 0);

  Lab().SetClientLink(false);  // wakes without its network
  const Clock::time_point woke = Clock::now();
  engine_->Wake();
  CheckAll();  // a timer that fired before the checks were stopped
  EXPECT_EQ(HostAlerts(), 0);
  EXPECT_EQ(resumed_.load(), 0) << "waits for the link";
  Lab().SetClientLink(true);
  ASSERT_TRUE(test::WaitFor([&] { return resumed_.load() == 1; }, kGuard));
  Figure("wake to checks resumed", Seconds(Clock::now() - woke), "s");
  EXPECT_TRUE(Notices().empty()) << "a link that comes back with the wake is no outage";

  CheckAll();  // the hosts behind the router are down indeed
  EXPECT_EQ(HostAlerts(), 3 * hosts_.Count());
}

}  // namespace
}  // namespace kestrelon
