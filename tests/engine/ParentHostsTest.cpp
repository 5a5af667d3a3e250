// A host behind a parent: its failures raise nothing while the parent's last
// finished result is a failure, its resolutions always go.
#include <gtest/gtest.h>

#include "engine/CheckRecording.h"
#include "engine/AlertRun.h"
#include "tests/engine/AlertsFixture.h"

namespace kestrelon {
namespace {

// Hosts "gate" (0), "web" (1) behind it and "app" (2) behind web; each
// step records a check's result as a check does and runs what follows it.
class ParentHostsTest : public AlertsTest {
 protected:
  void SetUp() override {
    context_.utcNow = [this] { return now_; };
    hosts_.Edit([](HostTable::Records& records, int& count) {
      records[0] = Host("gate");
      records[1] = Host("web");
      records[1].dependsOn = "gate";
      records[2] = Host("app");
      records[2].dependsOn = "web";
      for (int i = 0; i < 3; ++i) records[i].status = records[i].lastResult = Alive;
      count = 3;
    });
  }
  // Notifications on every failure from firstAfter on, and recovery notices.
  void Schedule(int position, std::uint32_t firstAfter) {
    hosts_.Edit([&](HostTable::Records& records, int) {
      HostRecord& h = records[position];
      h.notificationAlert = 1;
      h.notification.notificationSchedule = {firstAfter, 1, 100};
      h.recovery.notifyRecovery = 1;
    });
  }
  void Check(int position, int result) {
    const std::optional<CheckStart> start = BeginCheck(hosts_, position, kEndTime);
    ASSERT_TRUE(start);
    ASSERT_TRUE(RecordResult(hosts_, log_, position, *start, result, kEndTime));
    RunToEnd([&](Resolver& resolver) {
      return IsGoodStatus(result)
                 ? AfterRecovery(context_, resolver, position, start->snapshot, result, kBackTime, smtp_)
                 : RaiseAlerts(context_, resolver, position, start->snapshot, result, kEndTime, smtp_);
    });
  }
  // Steps: 'p'/'P' the parent fails/is back, 'c'/'C' the child does. Each
  // child step gives 'A' for an alert, 'R' for a recovery notice, '-' for none.
  std::string Run(const std::string& steps, int parent, int child) {
    std::string raised;
    for (char step : steps) {
      const bool isChild = step == 'c' || step == 'C';
      Check(isChild ? child : parent, step == 'p' || step == 'c' ? NoAnswer : Alive);
      std::vector<NotificationRequest> sent = std::exchange(frame_.notifications, {});
      frame_.Take();
      if (!isChild) continue;
      std::erase_if(sent, [&](const NotificationRequest& n) { return n.position != child; });
      raised += sent.empty() ? '-' : sent.back().critical ? 'A' : 'R';
    }
    return raised;
  }
  std::int64_t now_ = 1'800'000'000;
};

TEST_F(ParentHostsTest, AChildBehindAFailedParentHoldsBackNewAlertsNeverItsRecovery) {
  struct Case {
    const char* parent;  // "Depends On" of the child; "" as an older store has it
    std::uint32_t firstAfter;
    std::string steps;
    std::string raised;
  };
  const Case cases[] = {
      {"gate", 1, "pccPcC", "--AR"},   // parent down first: the child alerts once the parent is back
      {"gate", 1, "cpcPcC", "A-AR"},   // child down first
      {"gate", 1, "pcPC", "--"},       // both back, parent first: never alerted, no recovery
      {"gate", 1, "pcCP", "--"},       // both back, child first
      {"gate", 1, "cpCP", "AR"},       // a resolution is never held back
      {"gate", 3, "pcccPcC", "---AR"}, // due while held: alerts at the next failure
      {"gate", 3, "pcPccC", "--AR"},
      {"gate", 3, "ccpcPcC", "---AR"},
      {"gate", 3, "pcccCP", "----"},
      {"gate:80/tcp", 1, "pcC", "AR"},  // names another host: nothing held
      {"", 1, "pccPcC", "AAAR"},        // an older store raises what it raised before
      {"", 3, "pcccPcC", "--AAR"},
  };
  for (const Case& c : cases) {
    SetUp();
    Schedule(1, c.firstAfter);
    hosts_.Edit([&](HostTable::Records& records, int) { records[1].dependsOn = c.parent; });
    EXPECT_EQ(Run(c.steps, 0, 1), c.raised) << c.parent << " " << c.firstAfter << " " << c.steps;
    EXPECT_EQ(hosts_.Get(1).counters.failures,
              static_cast<std::uint32_t>(std::count(c.steps.begin(), c.steps.end(), 'c')))
        << "held-back failures still count: " << c.steps;
  }
}

// One hop: a host two levels down is held by its own parent's result only.
TEST_F(ParentHostsTest, AGrandparentHoldsItsChildWhichHoldsItsOwn) {
  Schedule(1, 1);
  Schedule(2, 1);
  Check(0, NoAnswer);
  EXPECT_EQ(Run("c", 1, 2), "A") << "web has not failed yet";
  EXPECT_EQ(Run("p", 1, 2), "") << "web fails behind gate";
  EXPECT_EQ(hosts_.Get(1).counters.notificationAlertsGiven, 0u) << "web raised nothing";
  EXPECT_EQ(Run("c", 1, 2), "-") << "app is held by web";
  EXPECT_EQ(FailureHeldBack(context_, hosts_.Get(1)), HoldBack::Parent);
}

// While the parent is being checked its last finished result still counts;
// a pause is the reason shown first.
TEST_F(ParentHostsTest, TheParentsLastFinishedResultCountsWhileItIsChecked) {
  Check(0, HostUnknown);
  ASSERT_TRUE(BeginCheck(hosts_, 0, kEndTime));
  EXPECT_EQ(hosts_.Get(0).status, Verifying);
  EXPECT_EQ(ParentHoldBack(hosts_, hosts_.Get(1)), HoldBack::Parent);
  hosts_.Edit([&](HostTable::Records& records, int) { records[1].pausedUntil = now_ + 60; });
  EXPECT_EQ(FailureHeldBack(context_, hosts_.Get(1)), HoldBack::Paused);
  EXPECT_FALSE(HoldsRecovery(HoldBack::Parent));
  EXPECT_TRUE(HoldsRecovery(HoldBack::Paused));
}

}  // namespace
}  // namespace kestrelon
