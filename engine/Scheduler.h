#pragma once

#include <functional>

#include "model/HostTable.h"

namespace kestrelon {

// Per-host periodic timers, keyed by host position + 1. The program gives
// QTimers; tests give a clock they drive themselves.
class TimerService {
 public:
  virtual ~TimerService() = default;
  // (Re)starts timer id with the period; false when it cannot be set.
  virtual bool SetTimer(int id, long long periodMs) = 0;
  // False when it cannot be killed.
  virtual bool KillTimer(int id) = 0;
};

// StartMonitor/StopMonitor/OnTimer: a check of every host at once, then one
// per host every interval minutes.
class Scheduler {
 public:
  using StartCheck = std::function<void(int position)>;
  Scheduler(HostTable& hosts, TimerService& timers, StartCheck startCheck);

  bool StartMonitor();
  bool StopMonitor();
  void OnTimer(int id);  // id = position + 1
  bool SetHostTimer(int id);  // period from the host's interval

 private:
  HostTable& hosts_;
  TimerService& timers_;
  StartCheck startCheck_;
};

}  // namespace kestrelon
