#include "engine/Scheduler.h"

namespace kestrelon {

Scheduler::Scheduler(HostTable& hosts, TimerService& timers, StartCheck startCheck)
    : hosts_(hosts), timers_(timers), startCheck_(std::move(startCheck)) {}

bool Scheduler::StartMonitor() {
  const int count = hosts_.Count();
  for (int id = 1; id <= count; ++id) {
    OnTimer(id);
    if (!SetHostTimer(id)) return false;
  }
  return true;
}

bool Scheduler::StopMonitor() {
  const int count = hosts_.Count();
  for (int id = 1; id <= count; ++id)
    if (!timers_.KillTimer(id)) return false;
  return true;
}

void Scheduler::OnTimer(int id) {
  if (id >= 1 && id <= kMaxHosts) startCheck_(id - 1);
}

bool Scheduler::SetHostTimer(int id) {
  const long long minutes = hosts_.Get(id - 1).interval;
  return timers_.SetTimer(id, minutes * 60000);
}

}  // namespace kestrelon
