/*
 * Keeps the hosts' table, the event log, an optional history writer and the metrics collector, and
 * hands references to them to the engine and the scheduler, which start each check by position.
 * Per-host QTimers keyed by id drive the scheduler through OnTimer, and one single-shot timer
 * wakes when the earliest alert pause ends so listeners can redraw. Load and ReloadHosts fill the
 * table from the profile and start monitoring again when it was on. Shutdown stops the timers,
 * then the engine, then closes the log, and does its work only once.
 */
#include "app/core/MonitorCore.h"

#include <QMetaObject>
#include <algorithm>
#include <ctime>
#include <limits>

#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "platform/TimeText.h"

namespace kestrelon {
namespace {

std::unique_ptr<HistoryWriter> MakeHistory(std::string path) {
  // An empty path means no history is written, and the sinks then get a null writer.
  if (path.empty()) return nullptr;
  return std::make_unique<HistoryWriter>(std::move(path), [] {
    return static_cast<std::int64_t>(std::time(nullptr));
  });
}

}  // namespace

MonitorCore::MonitorCore(Profile& profile, FrameServices& services, std::string logPath,
                         std::string historyPath, SmtpPasswords* passwords)
    : profile_(profile),
      log_(std::move(logPath)),
      history_(MakeHistory(std::move(historyPath))),
      metrics_(std::make_shared<MetricsCollector>(hosts_, monitoring_)),
      sinks_(history_.get(), metrics_.get()),
      engine_(EngineContext{.hosts = hosts_,
                            .log = log_,
                            .frame = services,
                            .monitoring = monitoring_,
                            .soundPlaying = soundPlaying_,
                            .history = &sinks_,
                            .passwords = passwords,
                            .utcNow = [this] { return utcNow(); }}),
      scheduler_(hosts_, *this, [this](int position) { engine_.StartCheck(position); }) {
  log_.WriteStartBanner(FormatNow());
  // Each expiry re-arms for the next pause before telling listeners, so a pause longer than a day
  // is reached one day at a time.
  pauseExpiry_.setSingleShot(true);
  connect(&pauseExpiry_, &QTimer::timeout, this, [this] {
    ArmPauseExpiry();
    emit PausesChanged();
  });
}

MonitorCore::~MonitorCore() { Shutdown(); }

bool MonitorCore::Load() {
  LoadHostTable(profile_, hosts_);
  // Only 1 is monitoring; a hand-edited value of anything else is stopped.
  monitoring_ = profile_.GetInt(kOptionsSection, kProgramStatusKey, monitoring_.load()) == 1;
  ArmPauseExpiry();
  return !Monitoring() || StartMonitor();
}

void MonitorCore::Shutdown() {
  // The destructor calls this again after RunDaemon already has; the exchange makes that second
  // call do nothing.
  if (std::exchange(shutDown_, true)) return;
  for (auto& [id, timer] : timers_) timer->stop();
  engine_.Shutdown();
  log_.Close(FormatNow());
}

void MonitorCore::CheckNow(int id) {
  // Queued, so the check starts from this object's event loop rather than inside the caller.
  QMetaObject::invokeMethod(this, [this, id] { scheduler_.OnTimer(id); }, Qt::QueuedConnection);
}

bool MonitorCore::ReloadHosts() {
  const bool monitoring = Monitoring();
  // Before the table changes, so the timers of hosts that went are killed too.
  if (monitoring) StopMonitor();
  profile_.Sync();
  ReloadHostTable(profile_, hosts_);
  ArmPauseExpiry();
  emit PausesChanged();
  return !monitoring || StartMonitor();
}

void MonitorCore::PauseAlerts(const std::vector<int>& positions, std::int64_t until) {
  SetPausedUntil(hosts_, profile_, positions, until);
  ArmPauseExpiry();
  emit PausesChanged();
}

int MonitorCore::PausedHosts() const {
  const std::int64_t now = utcNow();
  return hosts_.Read([&](const HostTable::Records& records, int count) {
    return static_cast<int>(std::count_if(records.begin(), records.begin() + count,
                                          [&](const HostRecord& h) { return IsPaused(h, now); }));
  });
}

void MonitorCore::ArmPauseExpiry() {
  const std::int64_t now = utcNow();
  const std::int64_t next = hosts_.Read([&](const HostTable::Records& records, int count) {
    std::int64_t earliest = 0;
    for (int i = 0; i < count; ++i) {
      const std::int64_t until = records[static_cast<std::size_t>(i)].pausedUntil;
      // Example: at now 1000, pauses ending at 500, 2000 and 4000 give 2000. An end equal to now
      // counts as over, and 0 means there is none.
      if (until > now && (earliest == 0 || until < earliest)) earliest = until;
    }
    return earliest;
  });
  // Stopped first so that no stale timer is left when nothing is pending. For the example, 2000 −
  // 1000 = 1000 s gives 1,000,000 ms; the cap of 86,400 s gives 86,400,000 ms, below int's
  // 2,147,483,647.
  pauseExpiry_.stop();
  // At most a day at a time: a QTimer counts milliseconds in an int.
  if (next > 0)
    pauseExpiry_.start(static_cast<int>(std::min<std::int64_t>(next - now, 24 * 3600) * 1000));
}

bool MonitorCore::SetTimer(int id, long long periodMs) {
  // Periods outside 1 ms to INT_MAX ms are refused, and any existing timer is left as it was.
  if (periodMs <= 0 || periodMs > std::numeric_limits<int>::max()) return false;
  auto& timer = timers_[id];
  // Each id gets one timer, made and connected once; later calls only restart it with the new
  // period.
  if (!timer) {
    timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, [this, id] { scheduler_.OnTimer(id); });
  }
  timer->start(static_cast<int>(periodMs));
  return true;
}

bool MonitorCore::KillTimer(int id) {
  auto it = timers_.find(id);
  // Returns false for an id never set or already stopped; the timer object is kept for reuse.
  if (it == timers_.end() || !it->second->isActive()) return false;
  it->second->stop();
  return true;
}

std::map<int, long long> MonitorCore::RunningTimers() const {
  std::map<int, long long> running;
  for (const auto& [id, timer] : timers_)
    if (timer->isActive()) running[id] = timer->interval();
  return running;
}

}  // namespace kestrelon
