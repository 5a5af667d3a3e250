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
  const long long period = hosts_.Get(id - 1).interval * 60000LL;
  return timers_.SetTimer(id, period, period);
}

bool Scheduler::Reload(const std::vector<int>& carriedFrom, int oldCount) {
  std::vector<std::optional<long long>> due;
  for (int id = 1; id <= oldCount; ++id) {
    due.push_back(timers_.RemainingMs(id));
    timers_.KillTimer(id);
  }
  for (int id = 1; id <= static_cast<int>(carriedFrom.size()); ++id) {
    const int from = carriedFrom[static_cast<std::size_t>(id - 1)];
    const std::optional<long long> left =
        from >= 0 && from < oldCount ? due[static_cast<std::size_t>(from)] : std::nullopt;
    const long long period = hosts_.Get(id - 1).interval * 60000LL;
    if (!left) OnTimer(id);
    if (!timers_.SetTimer(id, period, left.value_or(period))) return false;
  }
  return true;
}

}  // namespace kestrelon
