#pragma once

// What the engine works in, for tests and benchmarks alike: a folder for its
// files, the host table, the event log, a frame of the caller's choice, and
// monitoring started.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>

#include "engine/Engine.h"
#include "engine/Scheduler.h"
#include "tests/support/TempDir.h"

namespace kestrelon::test {

template <class Frame>
struct EngineRig {
  // The engine's context over these, with the optional parts the caller needs.
  EngineContext Context(CheckSink* history = nullptr,
                        std::chrono::milliseconds probeSecond = std::chrono::milliseconds(1000),
                        SmtpPasswords* passwords = nullptr) {
    return EngineContext{hosts_,        log_,    frame_,      monitoring_,
                         soundPlaying_, history, probeSecond, passwords};
  }
  // Appends a host to the table; gives its position.
  int AddHost(const HostRecord& host) {
    return hosts_.Edit([&](HostTable::Records& records, int& count) {
      records[static_cast<std::size_t>(count)] = host;
      return count++;
    });
  }

  TempDir dir_;
  HostTable hosts_;
  EventLog log_{dir_.File("Kestrelon.dat")};
  Frame frame_;
  std::atomic<int> monitoring_{1};
  std::atomic<bool> soundPlaying_{false};
};

// A scheduler's timers that never fire: the caller starts every check.
class NoTimers : public TimerService {
 public:
  bool SetTimer(int, long long, long long) override { return true; }
  bool KillTimer(int) override { return true; }
  std::optional<long long> RemainingMs(int) const override { return std::nullopt; }
};

}  // namespace kestrelon::test
