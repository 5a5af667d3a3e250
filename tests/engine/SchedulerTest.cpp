// Start/Stop and the per-host timers, on a clock the test drives.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "engine/Scheduler.h"

namespace kestrelon {
namespace {

// Periodic timers on an injected clock; Advance fires them in time order.
class FakeTimers : public TimerService {
 public:
  bool SetTimer(int id, long long periodMs, long long firstMs) override {
    if (id == failSetAt) return false;
    timers[id] = {periodMs, now + firstMs};
    return true;
  }
  std::optional<long long> RemainingMs(int id) const override {
    const auto it = timers.find(id);
    if (it == timers.end()) return std::nullopt;
    return it->second.due - now;
  }
  bool KillTimer(int id) override {
    if (id == failKillAt) return false;
    return timers.erase(id) == 1;
  }
  void Advance(long long ms, Scheduler& scheduler) {
    const long long end = now + ms;
    for (;;) {
      auto next = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->second.due <= end && (next == timers.end() || it->second.due < next->second.due))
          next = it;
      if (next == timers.end()) break;
      now = next->second.due;
      next->second.due += next->second.period;
      scheduler.OnTimer(next->first);
    }
    now = end;
  }

  struct Timer {
    long long period, due;
  };
  std::map<int, Timer> timers;
  long long now = 0;
  int failSetAt = 0, failKillAt = 0;
};

class SchedulerTest : public ::testing::Test {
 protected:
  void AddHosts(const std::vector<int>& intervals) {
    hosts_.Edit([&](HostTable::Records& records, int& count) {
      for (int interval : intervals) records[count++].interval = interval;
    });
  }
  std::map<int, int> ChecksPerHost() const {
    std::map<int, int> perHost;
    for (int position : checks_) ++perHost[position];
    return perHost;
  }

  HostTable hosts_;
  FakeTimers timers_;
  std::vector<int> checks_;
  Scheduler scheduler_{hosts_, timers_, [this](int position) { checks_.push_back(position); }};
};

TEST_F(SchedulerTest, StartWithNoHostsSucceedsAndSetsNoTimer) {
  EXPECT_TRUE(scheduler_.StartMonitor());
  EXPECT_TRUE(timers_.timers.empty());
  EXPECT_TRUE(checks_.empty());
  EXPECT_TRUE(scheduler_.StopMonitor());
}

TEST_F(SchedulerTest, EveryHostIsCheckedAtOnceThenEachOnItsInterval) {
  AddHosts({1, 5, 360});
  ASSERT_TRUE(scheduler_.StartMonitor());
  EXPECT_EQ(checks_, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(timers_.timers.at(1).period, 60000);
  EXPECT_EQ(timers_.timers.at(2).period, 300000);
  EXPECT_EQ(timers_.timers.at(3).period, 21600000);

  struct Step {
    long long at;
    std::map<int, int> checks;  // per host, since the start
  };
  const Step steps[] = {
      {59999, {{0, 1}, {1, 1}, {2, 1}}},
      {60000, {{0, 2}, {1, 1}, {2, 1}}},
      {300000, {{0, 6}, {1, 2}, {2, 1}}},
      {21600000, {{0, 361}, {1, 73}, {2, 2}}},
      {43200000, {{0, 721}, {1, 145}, {2, 3}}},
  };
  for (const Step& step : steps) {
    timers_.Advance(step.at - timers_.now, scheduler_);
    EXPECT_EQ(ChecksPerHost(), step.checks) << "at " << step.at << " ms";
  }
}

TEST_F(SchedulerTest, StopThenStartChecksEveryHostAgain) {
  AddHosts({1, 2});
  ASSERT_TRUE(scheduler_.StartMonitor());
  ASSERT_TRUE(scheduler_.StopMonitor());
  EXPECT_TRUE(timers_.timers.empty());
  timers_.Advance(600000, scheduler_);
  EXPECT_EQ(checks_, (std::vector<int>{0, 1})) << "no timer fires while stopped";
  ASSERT_TRUE(scheduler_.StartMonitor());
  EXPECT_EQ(checks_, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(timers_.timers.size(), 2u);
}

TEST_F(SchedulerTest, FailingTimerStopsTheStartThere) {
  AddHosts({1, 1, 1, 1});
  timers_.failSetAt = 3;
  EXPECT_FALSE(scheduler_.StartMonitor());
  // The failing host was handed its check before its timer failed; the
  // hosts after it get neither.
  EXPECT_EQ(checks_, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(timers_.timers.size(), 2u);
  EXPECT_TRUE(timers_.timers.contains(1));
  EXPECT_TRUE(timers_.timers.contains(2));
}

TEST_F(SchedulerTest, FailingKillStopsTheStopThere) {
  AddHosts({1, 1, 1});
  ASSERT_TRUE(scheduler_.StartMonitor());
  timers_.failKillAt = 2;
  EXPECT_FALSE(scheduler_.StopMonitor());
  EXPECT_EQ(timers_.timers.size(), 2u);
  EXPECT_FALSE(timers_.timers.contains(1));
}

TEST_F(SchedulerTest, OnTimerChecksThePositionBeforeTheId) {
  AddHosts({1});
  const int ids[] = {1, 500, 0, 501, -1};
  for (int id : ids) scheduler_.OnTimer(id);
  EXPECT_EQ(checks_, (std::vector<int>{0, 499}));
}

TEST_F(SchedulerTest, SetHostTimerUsesTheCurrentInterval) {
  AddHosts({1});
  hosts_.Edit([](HostTable::Records& records, int) { records[0].interval = 7; });
  ASSERT_TRUE(scheduler_.SetHostTimer(1));
  EXPECT_EQ(timers_.timers.at(1).period, 7 * 60000);
}

// A reload after another program put a host in front of two and removed the
// other two: the two keep their phase at their new positions, the new host is
// checked at once and then on its period; the timer of the last position goes.
TEST_F(SchedulerTest, ReloadKeepsTheCarriedHostsPhaseAndChecksOnlyTheOthers) {
  AddHosts({5, 7, 10, 2});
  ASSERT_TRUE(scheduler_.StartMonitor());
  timers_.Advance(2 * 60000, scheduler_);
  checks_.clear();
  hosts_.Edit([](HostTable::Records& records, int& count) {
    records[2] = records[1];
    records[1] = records[0];
    records[0].interval = 1;
    count = 3;
  });
  ASSERT_TRUE(scheduler_.Reload({-1, 0, 1}, 4));
  EXPECT_EQ(checks_, (std::vector<int>{0})) << "only the new host at once";
  EXPECT_EQ(timers_.RemainingMs(2), 3 * 60000) << "the first host's 5 minutes, 2 gone";
  EXPECT_EQ(timers_.RemainingMs(3), 5 * 60000);
  EXPECT_FALSE(timers_.timers.contains(4));

  timers_.Advance(3 * 60000, scheduler_);
  EXPECT_EQ(ChecksPerHost(), (std::map<int, int>{{0, 4}, {1, 1}}));
  timers_.Advance(5 * 60000, scheduler_);
  EXPECT_EQ(ChecksPerHost(), (std::map<int, int>{{0, 9}, {1, 2}, {2, 1}}))
      << "then each on its own period again";
}

TEST_F(SchedulerTest, ReloadChecksAHostWhoseTimerWasNotRunningAtOnce) {
  AddHosts({1, 1});
  ASSERT_TRUE(scheduler_.StartMonitor());
  timers_.KillTimer(2);
  checks_.clear();
  ASSERT_TRUE(scheduler_.Reload({0, 1}, 2));
  EXPECT_EQ(checks_, (std::vector<int>{1}));
  EXPECT_EQ(timers_.RemainingMs(2), 60000);
}

}  // namespace
}  // namespace kestrelon
