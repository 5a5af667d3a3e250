#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/HostTable.h"

namespace kestrelon {

// Per-host periodic timers, keyed by host position + 1. The program gives
// QTimers; tests give a clock they drive themselves.
class TimerService {
 public:
  virtual ~TimerService() = default;
  // (Re)starts timer id to fire first after firstMs, then every periodMs;
  // false when it cannot be set.
  virtual bool SetTimer(int id, long long periodMs, long long firstMs) = 0;
  // False when it cannot be killed.
  virtual bool KillTimer(int id) = 0;
  // How long until timer id fires; nothing when it is not running.
  virtual std::optional<long long> RemainingMs(int id) const = 0;
};

// Where in its interval a host is checked: a stable point from its identity
// (name, and port and protocol when verified), in ms of the period, so hosts
// sharing an interval spread over it instead of all echoing at once, and a
// restart or the other program lands each host where it was.
long long CheckPhaseMs(const HostRecord& host, long long periodMs);

// Milliseconds since the epoch; the phases hang on the wall clock.
long long WallClockMs();

// StartMonitor/StopMonitor/OnTimer: a check of every host at once, then one
// per host every interval minutes, at the host's phase of its interval.
class Scheduler {
 public:
  using StartCheck = std::function<void(int position)>;
  using Clock = std::function<long long()>;
  Scheduler(HostTable& hosts, TimerService& timers, StartCheck startCheck,
            Clock nowMs = WallClockMs);

  bool StartMonitor();
  bool StopMonitor();
  void OnTimer(int id);  // id = position + 1
  // Period from the host's interval, first at its phase, at least half a
  // period from now (the caller has just checked it).
  bool SetHostTimer(int id);
  // After the table was read again while monitoring: carriedFrom[position] is
  // the host's position before, -1 for a host that starts afresh. Carried
  // hosts keep their timer's phase, the others are checked now; the timers
  // of the oldCount positions before are replaced.
  bool Reload(const std::vector<int>& carriedFrom, int oldCount);

 private:
  HostTable& hosts_;
  TimerService& timers_;
  StartCheck startCheck_;
  Clock nowMs_;
};

}  // namespace kestrelon
