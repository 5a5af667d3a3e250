/*
 * Turns each host's interval into a periodic timer keyed by position + 1, with the first firing
 * placed at a stable phase point of the wall clock. StartMonitor restarts every host's echo
 * window, starts a check of each host at once and arms its timer. OnTimer maps a timer id back to
 * a position for the check callback. Reload keeps the remaining time of timers whose hosts survive
 * a reread of the table.
 */
#include "engine/Scheduler.h"

#include <chrono>
#include <string>

namespace kestrelon {
namespace {

// FNV-1a: the same phase on every build and machine, unlike std::hash.
std::uint64_t StableHash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The wait until the host's next phase point that is at least half a period away.
long long FirstWaitMs(const HostRecord& host, long long periodMs, long long nowMs) {
  // The double modulo keeps intoPeriod within [0, period) even for a negative clock value.
  const long long intoPeriod = ((nowMs % periodMs) + periodMs) % periodMs;
  long long wait = (CheckPhaseMs(host, periodMs) - intoPeriod + periodMs) % periodMs;
  // Example: period 60000, phase 10000, now 55000 into the period gives (10000-55000+60000)%60000
  // = 15000, which is under 30000, so the wait becomes 75000.
  if (wait < periodMs / 2) wait += periodMs;
  return wait;
}

}  // namespace

long long CheckPhaseMs(const HostRecord& host, long long periodMs) {
  // A non-positive period yields phase 0 and avoids a modulo by zero.
  if (periodMs <= 0) return 0;
  std::string identity = host.name;
  // Unverified hosts hash only the name, so entries sharing a name share a phase.
  if (host.verify)
    identity += "\n" + std::to_string(host.port) + (host.protocol == Udp ? "/udp" : "/tcp");
  return static_cast<long long>(StableHash(identity) % static_cast<std::uint64_t>(periodMs));
}

long long WallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Scheduler::Scheduler(HostTable& hosts, TimerService& timers, StartCheck startCheck, Clock nowMs)
    : hosts_(hosts), timers_(timers), startCheck_(std::move(startCheck)), nowMs_(std::move(nowMs)) {}

bool Scheduler::StartMonitor() {
  // Avg RTT and Loss cover the checks since monitoring started.
  hosts_.Edit([](HostTable::Records& records, int count) {
    for (int i = 0; i < count; ++i) records[static_cast<std::size_t>(i)].echo.RestartWindow();
  });
  const int count = hosts_.Count();
  for (int id = 1; id <= count; ++id) {
    // The first host whose timer cannot be set stops the loop; hosts before it keep their running
    // timers.
    OnTimer(id);
    if (!SetHostTimer(id)) return false;
  }
  return true;
}

bool Scheduler::StopMonitor() {
  const int count = hosts_.Count();
  // The first timer that cannot be killed ends the loop, leaving later timers running.
  for (int id = 1; id <= count; ++id)
    if (!timers_.KillTimer(id)) return false;
  return true;
}

void Scheduler::OnTimer(int id) {
  // Ids outside 1..kMaxHosts start no check.
  if (id >= 1 && id <= kMaxHosts) startCheck_(id - 1);
}

bool Scheduler::SetHostTimer(int id) {
  const HostRecord host = hosts_.Get(id - 1);
  const long long period = host.interval * 60000LL;
  // A non-positive period goes to the TimerService unchanged, as both period and first wait.
  if (period <= 0) return timers_.SetTimer(id, period, period);
  return timers_.SetTimer(id, period, FirstWaitMs(host, period, nowMs_()));
}

bool Scheduler::Reload(const std::vector<int>& carriedFrom, int oldCount) {
  std::vector<std::optional<long long>> due;
  for (int id = 1; id <= oldCount; ++id) {
    // The remaining time is read before the kill, since afterwards the timer is no longer running;
    // due is indexed by old position.
    due.push_back(timers_.RemainingMs(id));
    timers_.KillTimer(id);
  }
  for (int id = 1; id <= static_cast<int>(carriedFrom.size()); ++id) {
    const int from = carriedFrom[static_cast<std::size_t>(id - 1)];
    const std::optional<long long> left =
        from >= 0 && from < oldCount ? due[static_cast<std::size_t>(from)] : std::nullopt;
    if (left) {
      // The carried remaining time keeps the old phase, while the period comes from the host's
      // current interval.
      const long long period = hosts_.Get(id - 1).interval * 60000LL;
      if (!timers_.SetTimer(id, period, *left)) return false;
      continue;
    }
    OnTimer(id);
    if (!SetHostTimer(id)) return false;
  }
  return true;
}

}  // namespace kestrelon
