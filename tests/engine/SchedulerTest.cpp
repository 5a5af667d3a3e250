// Start/Stop and the per-host timers, on a clock the test drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <optional>
#include <vector>

#include "engine/Scheduler.h"

namespace kestrelon {
namespace {

// Periodic timers on an injected clock; Advance fires them in time order.
class FakeTimers : public TimerService {
 public:
  // Timer IDs start at 1 in these tests, so the default failSetAt and failKillAt of 0 never
  // trigger a failure.
  bool SetTimer(int id, long long periodMs, long long firstMs) override {
    if (id == failSetAt) return false;
    timers[id] = {periodMs, now + firstMs};
    return true;
  }
  std::optional<long long> RemainingMs(int id) const override {
    const auto it = timers.find(id);
    if (it == timers.end()) return std::nullopt;
    // Computed from the current fake time. After Advance it is never negative, because every due
    // time is moved past now before OnTimer runs.
    return it->second.due - now;
  }
  bool KillTimer(int id) override {
    if (id == failKillAt) return false;
    return timers.erase(id) == 1;
  }
  // Fires every timer that falls due within ms, earliest first, with ties going to the lower ID.
  // For example, a 60000 ms timer due at 30000 fires at 30000 and 90000 during Advance(100000).
  void Advance(long long ms, Scheduler& scheduler) {
    const long long end = now + ms;
    for (;;) {
      auto next = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->second.due <= end && (next == timers.end() || it->second.due < next->second.due))
          next = it;
      if (next == timers.end()) break;
      now = next->second.due;
      // The due time moves forward one period before OnTimer runs, so a handler that re-arms the
      // same ID overwrites this entry.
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
      // Intervals are in minutes: the tests below expect 1 to become a 60000 ms period.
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
  // The clock reads timers_.now, so time moves only through Advance, and the check callback
  // records each position it is given.
  Scheduler scheduler_{hosts_, timers_, [this](int position) { checks_.push_back(position); },
                      [this] { return timers_.now; }};
};

TEST_F(SchedulerTest, StartWithNoHostsSucceedsAndSetsNoTimer) {
  EXPECT_TRUE(scheduler_.StartMonitor());
  EXPECT_TRUE(timers_.timers.empty());
  EXPECT_TRUE(checks_.empty());
  EXPECT_TRUE(scheduler_.StopMonitor());
}

TEST_F(SchedulerTest, EveryHostIsCheckedAtOnceThenEachOnItsIntervalAtItsPhase) {
  AddHosts({1, 5, 360});
  // The start time is chosen in the middle of a period, so the first due times depend on the phase
  // and not on a round start.
  timers_.now = 1'000'000'123;  // the wall clock, somewhere in a period
  ASSERT_TRUE(scheduler_.StartMonitor());
  EXPECT_EQ(checks_, (std::vector<int>{0, 1, 2}));
  // 1, 5 and 360 minutes in milliseconds. Timer IDs are positions plus 1.
  const long long periods[] = {60000, 300000, 21600000};
  for (int id = 1; id <= 3; ++id) {
    const long long period = periods[id - 1];
    const FakeTimers::Timer& timer = timers_.timers.at(id);
    EXPECT_EQ(timer.period, period);
    EXPECT_GE(timer.due - timers_.now, period / 2) << "not right after the check at start";
    EXPECT_LT(timer.due - timers_.now, period + period / 2);
    EXPECT_EQ(timer.due % period, CheckPhaseMs(hosts_.Get(id - 1), period)) << "host " << id;
  }
  long long firstDue[3];
  for (int id = 1; id <= 3; ++id) firstDue[id - 1] = timers_.timers.at(id).due - timers_.now;
  const long long start = timers_.now;
  for (int hours : {6, 12}) {
    const long long elapsed = hours * 3600000LL;
    timers_.Advance(start + elapsed - timers_.now, scheduler_);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(ChecksPerHost()[k],
                elapsed < firstDue[k] ? 1 : 2 + (elapsed - firstDue[k]) / periods[k])
          << "host " << k + 1 << " after " << hours << " h: the start, then every period";
  }
}

// 500 hosts of one interval: without phases every round is one burst of 500.
TEST_F(SchedulerTest, HostsSharingAnIntervalSpreadOverIt) {
  hosts_.Edit([](HostTable::Records& records, int& count) {
    for (count = 0; count < kMaxHosts; ++count) {
      // Every host gets a distinct name, so the phases derived from identity spread out instead of
      // coinciding.
      records[count].name = "10.1." + std::to_string(count / 250) + "." + std::to_string(count % 250);
      records[count].interval = 1;
    }
  });
  ASSERT_TRUE(scheduler_.StartMonitor());
  checks_.clear();
  std::map<long long, int> perSecond;
  for (int second = 0; second < 120; ++second) {
    timers_.Advance(1000, scheduler_);
    // Counts are folded by second within the minute, so each key sums two one-minute rounds.
    perSecond[second % 60] += static_cast<int>(checks_.size());
    checks_.clear();
  }
  int busiest = 0;
  for (const auto& [second, checks] : perSecond) busiest = std::max(busiest, checks);
  EXPECT_EQ(perSecond.size(), 60u);
  EXPECT_LE(busiest, 2 * 25) << "at most 25 a second in each of the two rounds, 8.3 on average";
}

// A restart, another position or the other program: the host lands where it was.
TEST_F(SchedulerTest, AHostsPhaseDependsOnlyOnItsIdentity) {
  HostRecord web;
  web.name = "web.example";
  web.verify = 1;
  web.port = 443;
  HostRecord other = web;
  other.port = 8443;
  const long long period = 10 * 60000;
  // The phase is computed twice from the same record and must not change. Changing only the port
  // must move it.
  EXPECT_EQ(CheckPhaseMs(web, period), CheckPhaseMs(web, period));
  EXPECT_NE(CheckPhaseMs(web, period), CheckPhaseMs(other, period));
  web.interval = 10;
  const auto dueAfterStartAt = [&](long long startMs, int position) {
    HostTable hosts;
    hosts.Edit([&](HostTable::Records& records, int& count) {
      count = position + 1;
      for (int i = 0; i < position; ++i) {
        records[i].name = "x" + std::to_string(i);
        records[i].interval = 3;
      }
      records[position] = web;
    });
    FakeTimers timers;
    timers.now = startMs;
    Scheduler scheduler(hosts, timers, [](int) {}, [&] { return timers.now; });
    EXPECT_TRUE(scheduler.StartMonitor());
    // The due time modulo the period is the phase actually used.
    return timers.timers.at(position + 1).due % period;
  };
  // Different start times and positions after other hosts must not shift the host's phase.
  EXPECT_EQ(dueAfterStartAt(5'000, 0), dueAfterStartAt(7'777'777, 41));
}

TEST_F(SchedulerTest, StopThenStartChecksEveryHostAgain) {
  AddHosts({1, 2});
  ASSERT_TRUE(scheduler_.StartMonitor());
  ASSERT_TRUE(scheduler_.StopMonitor());
  EXPECT_TRUE(timers_.timers.empty());
  timers_.Advance(600000, scheduler_);
  // The only checks are the two made at the first start, because StopMonitor removed both timers.
  EXPECT_EQ(checks_, (std::vector<int>{0, 1})) << "no timer fires while stopped";
  ASSERT_TRUE(scheduler_.StartMonitor());
  // A restart checks every host at once again, just as the first start did.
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
  // Timers 1 and 2 were set before ID 3 failed, and the hosts after it were never reached.
  EXPECT_EQ(timers_.timers.size(), 2u);
  EXPECT_TRUE(timers_.timers.contains(1));
  EXPECT_TRUE(timers_.timers.contains(2));
}

TEST_F(SchedulerTest, FailingKillStopsTheStopThere) {
  AddHosts({1, 1, 1});
  ASSERT_TRUE(scheduler_.StartMonitor());
  timers_.failKillAt = 2;
  EXPECT_FALSE(scheduler_.StopMonitor());
  // Kills go in ID order and stop at the failing ID 2, so timer 1 is gone while timers 2 and 3
  // remain.
  EXPECT_EQ(timers_.timers.size(), 2u);
  EXPECT_FALSE(timers_.timers.contains(1));
}

TEST_F(SchedulerTest, OnTimerChecksThePositionBeforeTheId) {
  AddHosts({1});
  const int ids[] = {1, 500, 0, 501, -1};
  for (int id : ids) scheduler_.OnTimer(id);
  // An ID maps to position ID - 1. IDs 0, -1 and 501 are ignored, but 500 reaches position 499
  // although only one host exists, so the bound is the table size and not the host count.
  EXPECT_EQ(checks_, (std::vector<int>{0, 499}));
}

TEST_F(SchedulerTest, SetHostTimerUsesTheCurrentInterval) {
  AddHosts({1});
  hosts_.Edit([](HostTable::Records& records, int) { records[0].interval = 7; });
  ASSERT_TRUE(scheduler_.SetHostTimer(1));
  // The interval is read when the timer is set, so the edit from 1 to 7 minutes shows up as a
  // 420000 ms period.
  EXPECT_EQ(timers_.timers.at(1).period, 7 * 60000);
}

// A reload after another program put a host in front of two and removed the
// other two: the two keep their timers at their new positions, the new host is
// checked at once and then at its phase; the timer of the last position goes.
TEST_F(SchedulerTest, ReloadKeepsTheCarriedHostsPhaseAndChecksOnlyTheOthers) {
  AddHosts({5, 7, 10, 2});
  ASSERT_TRUE(scheduler_.StartMonitor());
  timers_.Advance(2 * 60000, scheduler_);
  const long long dueOfFirst = *timers_.RemainingMs(1), dueOfSecond = *timers_.RemainingMs(2);
  checks_.clear();
  hosts_.Edit([](HostTable::Records& records, int& count) {
    records[2] = records[1];
    records[1] = records[0];
    records[0].name = "new";
    records[0].interval = 1;
    count = 3;
  });
  // Entry i gives the old position of new position i, with -1 marking a new host. The 4 is the old
  // host count, so the timer of the old fourth position is removed.
  ASSERT_TRUE(scheduler_.Reload({-1, 0, 1}, 4));
  EXPECT_EQ(checks_, (std::vector<int>{0})) << "only the new host at once";
  // The carried hosts keep their remaining time under their new IDs: old ID 1 is now ID 2, and old
  // ID 2 is now ID 3.
  EXPECT_EQ(timers_.RemainingMs(2), dueOfFirst);
  EXPECT_EQ(timers_.RemainingMs(3), dueOfSecond);
  // The new host's next due time falls on its own phase within its one-minute period.
  EXPECT_EQ((timers_.now + *timers_.RemainingMs(1)) % 60000, CheckPhaseMs(hosts_.Get(0), 60000));
  EXPECT_FALSE(timers_.timers.contains(4));

  EXPECT_EQ(timers_.timers.at(2).period, 5 * 60000) << "then each on its own period again";
  EXPECT_EQ(timers_.timers.at(3).period, 7 * 60000);
}

TEST_F(SchedulerTest, ReloadChecksAHostWhoseTimerWasNotRunningAtOnce) {
  AddHosts({1, 1});
  ASSERT_TRUE(scheduler_.StartMonitor());
  timers_.KillTimer(2);
  checks_.clear();
  ASSERT_TRUE(scheduler_.Reload({0, 1}, 2));
  // Only host 1 had lost its timer, so it alone is checked at once and gets a timer again.
  EXPECT_EQ(checks_, (std::vector<int>{1}));
  EXPECT_TRUE(timers_.RemainingMs(2).has_value());
}

}  // namespace
}  // namespace kestrelon
