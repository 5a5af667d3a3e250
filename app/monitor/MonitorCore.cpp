/*
 * Runs the monitor without any window. It owns the host table, one QTimer per host, the engine,
 * the event log, the history and the metrics, and the constructor wires them together. Load reads
 * the stored hosts and the hosts file and starts monitoring; ReloadHosts reads both again later
 * and keeps the timer phase of hosts whose settings stayed. The scheduler drives checks through
 * the TimerService overrides at the end (SetTimer, KillTimer, RemainingMs), and their QTimers call
 * back into the scheduler. A sleep stops every timer, a posted resume starts monitoring again, and
 * Shutdown stops everything once.
 */
#include "app/monitor/MonitorCore.h"

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

#include "model/HostStore.h"
#include "model/HostsFile.h"
#include "model/LinkSettings.h"
#include "model/PauseLengths.h"
#include "model/SettingsKeys.h"
#include "engine/OwnLink.h"
#include "platform/TimeText.h"

namespace kestrelon {
namespace {

// An empty path gives no writer, so CheckSinks skips that sink and HistoryPath and HistoryState
// report empty values. The writer's clock is wall-clock seconds since the epoch.
std::unique_ptr<HistoryWriter> MakeHistory(std::string path) {
  if (path.empty()) return nullptr;
  return std::make_unique<HistoryWriter>(std::move(path), [] {
    return static_cast<std::int64_t>(std::time(nullptr));
  });
}

}  // namespace

// Members initialise in declaration order, so hosts_, log_, history_ and metrics_ exist before
// sinks_, engine_ and scheduler_ take references to them. The engine's resumeChecks hook is posted
// with a queued connection, so OnResume runs from the event loop rather than inside the engine's
// call.
MonitorCore::MonitorCore(Profile& profile, FrameServices& services, std::string logPath,
                         std::string historyPath, SmtpPasswords* passwords)
    : profile_(profile),
      notes_(program_invocation_short_name),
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
                            .utcNow = [this] { return utcNow(); },
                            .resumeChecks =
                                [this] {
                                  QMetaObject::invokeMethod(this, [this] { OnResume(); },
                                                            Qt::QueuedConnection);
                                },
                            .notes = &notes_}),
      scheduler_(hosts_, *this, [this](int position) { engine_.StartCheck(position); }) {
  log_.WriteStartBanner(FormatNow());
  log_.TellOperator(&notes_);
  metrics_->SetHistoryPath(HistoryPath());
  // Maps the engine's OwnLink state for the metrics: Up gives 1 and Down gives 0. Any other state
  // returns nothing, which leaves kestrelon_link_up out of the exposition.
  metrics_->SetLinkUp([this]() -> std::optional<bool> {
    switch (static_cast<OwnLink::State>(engine_.LinkState())) {
      case OwnLink::State::Up: return true;
      case OwnLink::State::Down: return false;
      default: return std::nullopt;
    }
  });
  pauseExpiry_.setSingleShot(true);
  // The timer fires once. It then rearms itself for the next pause still running and emits
  // PausesChanged, so displays drop the pause that ran out.
  connect(&pauseExpiry_, &QTimer::timeout, this, [this] {
    ArmPauseExpiry();
    emit PausesChanged();
  });
}

MonitorCore::~MonitorCore() { Shutdown(); }

bool MonitorCore::Load() {
  // A path given through UseHostsFile before Load wins over the stored hosts-file setting.
  hostsFile_ = !hostsFileGiven_.empty()
                   ? hostsFileGiven_
                   : profile_.GetString(kHostsFileSection, kHostsFilePathKey);
  WatchHostsFile();
  LoadHostTable(profile_, hosts_, FileHosts());
  // Only 1 is monitoring; a hand-edited value of anything else is stopped.
  monitoring_ = profile_.GetInt(kOptionsSection, kProgramStatusKey, monitoring_.load()) == 1;
  ArmPauseExpiry();
  engine_.ConfigureLink(LoadLinkSettings(profile_));
  // Succeeds at once while monitoring is stopped; otherwise the result is whatever StartMonitor
  // reports.
  return !Monitoring() || StartMonitor();
}

void MonitorCore::WatchSystem(const QDBusConnection& bus) {
  system_ = std::make_unique<SystemWatch>(
      bus, SystemWatch::Hooks{.sleep = [this](bool sleeping) { OnSleep(sleeping); },
                              .network = [this](std::optional<bool> online) {
                                engine_.SetNetworkServiceOnline(online);
                              }});
}

bool MonitorCore::LinkDown() const {
  return static_cast<OwnLink::State>(engine_.LinkState()) == OwnLink::State::Down;
}

// Waking only tells the engine. The host timers stay stopped until the engine's resumeChecks hook
// runs OnResume.
void MonitorCore::OnSleep(bool sleeping) {
  if (!sleeping) {
    engine_.Wake();
    return;
  }
  asleep_ = true;
  // The timers are stopped but kept in timers_, so the restart after the sleep reuses them.
  for (auto& [id, timer] : timers_) timer->timer.stop();
  engine_.Sleep();
}

// Every host at once, as at a start: their timers stopped for the sleep.
void MonitorCore::OnResume() {
  // Does nothing unless a sleep was recorded, so a repeated resume restarts nothing, and neither
  // does a resume after Shutdown. asleep_ is cleared in both cases.
  if (!std::exchange(asleep_, false) || shutDown_) return;
  if (Monitoring()) StartMonitor();
}

void MonitorCore::Shutdown() {
  // The exchange makes every later call a no-op, including the destructor's call after an explicit
  // Shutdown.
  if (std::exchange(shutDown_, true)) return;
  for (auto& [id, timer] : timers_) timer->timer.stop();
  // The system watch goes first, so no sleep or network hook reaches the engine while it shuts
  // down.
  system_.reset();
  engine_.Shutdown();
  log_.Close(FormatNow());
}

void MonitorCore::CheckNow(int id) {
  // Posted so that the check starts from the event loop. It calls the scheduler as a timer firing
  // would, but it does not restart the host's QTimer, so the host keeps its phase.
  QMetaObject::invokeMethod(this, [this, id] { scheduler_.OnTimer(id); }, Qt::QueuedConnection);
}

Result<int> MonitorCore::ReloadHosts(const HostFilter& changed) {
  const int oldCount = hosts_.Count();
  profile_.Sync();
  engine_.ConfigureLink(LoadLinkSettings(profile_));
  // carriedFrom[i] is the old position whose state and timer phase host i keeps, or -1 when the
  // host is checked afresh. For example, with carriedFrom {0, -1, 1} and a filter that matches
  // host 0, the result is {-1, -1, 1}, so afresh is 2.
  std::vector<int> carriedFrom = ReloadHostTable(profile_, hosts_, FileHosts());
  if (changed)
    for (std::size_t i = 0; i < carriedFrom.size(); ++i)
      if (changed(hosts_.Get(static_cast<int>(i)))) carriedFrom[i] = -1;
  // Another program may have changed pauses in the store, so the expiry is armed again and
  // displays are told.
  ArmPauseExpiry();
  emit PausesChanged();
  // While monitoring is stopped, nothing is restarted and the reload counts 0 hosts checked
  // afresh, but the reload note still goes out.
  const bool started = !Monitoring() || scheduler_.Reload(carriedFrom, oldCount);
  const int afresh = Monitoring() ? static_cast<int>(std::ranges::count(carriedFrom, -1)) : 0;
  NoteReload(afresh);
  if (!started) return Failure{"Unable to start monitor!"};
  return afresh;
}

void MonitorCore::NoteReload(int checkedAtOnce) {
  const int count = hosts_.Count();
  OperatorNote note;
  note.priority = NotePriority::Notice;
  note.message = "host list read again: " + std::to_string(count) +
                 (count == 1 ? " host, " : " hosts, ") + std::to_string(checkedAtOnce) +
                 " checked at once.";
  note.fields = {{"EVENT", "reload"}, {"HOSTS", std::to_string(count)},
                 {"CHECKED_AFRESH", std::to_string(checkedAtOnce)}};
  notes_.Note(note);
}

std::vector<HostRecord> MonitorCore::FileHosts() {
  // Without a hosts file, no hosts come from a file.
  if (hostsFile_.empty()) return {};
  HostsFileContents contents = ReadHostsFile(hostsFile_, LoadDefaults(profile_));
  // The last good read stays in fileHosts_ and is returned while the file cannot be read, so an
  // unreadable file does not drop its hosts from the table. The problems are reported as warnings
  // on every read.
  if (!contents.unreadable) fileHosts_ = HostsToAdd(contents, LoadHostIdentities(profile_));
  for (const HostsFileProblem& problem : contents.problems)
    TellHostsFile(NotePriority::Warning, problem);
  return fileHosts_;
}

void MonitorCore::TellHostsFile(NotePriority priority, const HostsFileProblem& problem) {
  OperatorNote note;
  note.priority = priority;
  note.message = ProblemText(hostsFile_, problem);
  note.fields = {{"HOSTS_FILE", hostsFile_}, {"LINE", std::to_string(problem.line)}};
  notes_.Note(note);
}

void MonitorCore::WatchHostsFile() {
  hostsFileNotifier_.reset();
  hostsFileWatch_.reset();
  // Any earlier watch was dropped above, so clearing the path stops following the old file.
  if (hostsFile_.empty()) return;
  hostsFileWatch_ = std::make_unique<FileWatch>(hostsFile_);
  if (hostsFileWatch_->Fd() < 0) {
    TellHostsFile(NotePriority::Warning, {0, "changes are not seen: " + hostsFileWatch_->Error()});
    return;
  }
  // The notifier reads the watch's descriptor from the event loop. HostsFileChanged is emitted
  // only when TakeChanges reports a change.
  hostsFileNotifier_ =
      std::make_unique<QSocketNotifier>(hostsFileWatch_->Fd(), QSocketNotifier::Read);
  connect(hostsFileNotifier_.get(), &QSocketNotifier::activated, this, [this] {
    if (hostsFileWatch_->TakeChanges()) emit HostsFileChanged();
  });
}

void MonitorCore::PauseAlerts(const std::vector<int>& positions, std::int64_t until) {
  SetPausedUntil(hosts_, profile_, positions, until);
  ArmPauseExpiry();
  emit PausesChanged();
}

void MonitorCore::PauseFromNotification(int position, const std::string& name) {
  // A notice about a host that has since moved or been removed pauses nothing.
  if (!hosts_.Holds(position, name)) return;
  PauseAlerts({position}, PauseUntil(kNotificationPause, utcNow()));
}

int MonitorCore::PausedHosts() const {
  const std::int64_t now = utcNow();
  return hosts_.Read([&](const HostTable::Records& records, int count) {
    return static_cast<int>(std::count_if(records.begin(), records.begin() + count,
                                          [&](const HostRecord& h) { return IsPaused(h, now); }));
  });
}

void MonitorCore::NoteHostsEdited() {
  // Edits can come from any thread. The atomic flag lets only the first edit post a call, and the
  // flag is cleared in the event loop before the signal, so later edits schedule another signal.
  if (editNoted_.exchange(true)) return;
  QMetaObject::invokeMethod(this, [this] {
    editNoted_ = false;
    emit HostsEdited();
  }, Qt::QueuedConnection);
}

void MonitorCore::ArmPauseExpiry() {
  const std::int64_t now = utcNow();
  const std::int64_t next = hosts_.Read([&](const HostTable::Records& records, int count) {
    // 0 means that no pause ends after now. With now 1000 and pausedUntil values {0, 900, 5000,
    // 3000}, earliest is 3000, so the timer waits 2000 s. A pause a week away waits 86400 s, and
    // the timer then rearms for the rest.
    std::int64_t earliest = 0;
    for (int i = 0; i < count; ++i) {
      const std::int64_t until = records[static_cast<std::size_t>(i)].pausedUntil;
      if (until > now && (earliest == 0 || until < earliest)) earliest = until;
    }
    return earliest;
  });
  pauseExpiry_.stop();
  // At most a day at a time: a QTimer counts milliseconds in an int.
  if (next > 0)
    pauseExpiry_.start(static_cast<int>(std::min<std::int64_t>(next - now, 24 * 3600) * 1000));
}

bool MonitorCore::SetTimer(int id, long long periodMs, long long firstMs) {
  constexpr long long kLongest = std::numeric_limits<int>::max();
  // QTimer takes an int, so a period or first wait above INT_MAX ms (about 24.8 days) is refused,
  // as is a period of zero or less or a negative first wait. The scheduler receives false.
  if (periodMs <= 0 || periodMs > kLongest || firstMs < 0 || firstMs > kLongest) return false;
  // operator[] adds an empty slot for a new id. The timer is made and connected only once; later
  // calls only restart it.
  auto& host = timers_[id];
  if (!host) {
    host = std::make_unique<HostTimer>();
    // To the millisecond, so a phase carried over a reload stays as it was.
    host->timer.setTimerType(Qt::PreciseTimer);
    connect(&host->timer, &QTimer::timeout, this, [this, id] { OnHostTimer(id); });
  }
  host->periodMs = periodMs;
  // The first shot waits firstMs. With period 60000 and first wait 12000, it fires after 12 s, and
  // OnHostTimer then switches the timer to 60 s.
  host->timer.start(static_cast<int>(firstMs));
  return true;
}

void MonitorCore::OnHostTimer(int id) {
  HostTimer& host = *timers_.at(id);
  // After a first wait carried over a reload, the host's own period again.
  if (host.timer.interval() != host.periodMs) host.timer.start(static_cast<int>(host.periodMs));
  scheduler_.OnTimer(id);
}

bool MonitorCore::KillTimer(int id) {
  auto it = timers_.find(id);
  // An unknown or already stopped timer gives false. The entry stays in timers_ for later reuse.
  if (it == timers_.end() || !it->second->timer.isActive()) return false;
  it->second->timer.stop();
  return true;
}

std::optional<long long> MonitorCore::RemainingMs(int id) const {
  const auto it = timers_.find(id);
  if (it == timers_.end() || !it->second->timer.isActive()) return std::nullopt;
  // Clamped, so a timer that is overdue reads 0.
  return std::max(it->second->timer.remainingTime(), 0);
}

std::map<int, long long> MonitorCore::RunningTimers() const {
  std::map<int, long long> running;
  for (const auto& [id, host] : timers_)
    if (host->timer.isActive()) running[id] = host->periodMs;
  return running;
}

}  // namespace kestrelon
