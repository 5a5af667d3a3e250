#pragma once

// A round of checks of a host list, started as monitoring starts and timed
// to its last recorded result: what the alert benchmarks compare with and
// without their alerts.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/CountingFrame.h"
#include "bench/Median.h"
#include "engine/Engine.h"
#include "engine/Scheduler.h"
#include "tests/support/EngineRig.h"

namespace kestrelon {

struct RoundRig : test::EngineRig<CountingFrame> {
  explicit RoundRig(SmtpPasswords* passwords = nullptr)
      : engine(Context(nullptr, std::chrono::milliseconds(1000), passwords)) {}

  // From StartMonitor to the last recorded result, in ms.
  double Round(const std::vector<HostRecord>& records) {
    scheduler.StopMonitor();
    while (engine.ChecksRunning() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    hosts_.Edit([&](HostTable::Records& table, int& count) {
      count = static_cast<int>(records.size());
      std::copy(records.begin(), records.end(), table.begin());
    });
    frame_.Reset();
    const auto start = BenchClock::now();
    scheduler.StartMonitor();
    frame_.WaitResults(static_cast<int>(records.size()));
    return MsSince(start);
  }

  test::NoTimers timers;
  Engine engine;
  Scheduler scheduler{hosts_, timers, [this](int position) { engine.StartCheck(position); }};
};

}  // namespace kestrelon
