#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "model/HostTable.h"
#include "model/HostsFile.h"
#include "model/Profile.h"
#include "model/Result.h"
#include "engine/Engine.h"
#include "engine/FrameServices.h"
#include "engine/Scheduler.h"
#include "eventlog/EventLog.h"
#include "app/web/Metrics.h"
#include "history/HistoryWriter.h"
#include "desktop/SystemWatch.h"
#include "platform/FileWatch.h"
#include "platform/Journal.h"
#include "platform/TimeText.h"

namespace kestrelon {

// Every recorded check goes to both sinks, where there is one.
class CheckSinks final : public CheckSink {
 public:
  CheckSinks(CheckSink* first, CheckSink* second) : first_(first), second_(second) {}
  void Record(SeriesKey series, int result, std::optional<std::int64_t> rttUs) override {
    if (first_) first_->Record(series, result, rttUs);
    if (second_) second_->Record(std::move(series), result, rttUs);
  }
  void RecordWithInterval(SeriesKey series, int result, std::optional<std::int64_t> rttUs,
                          std::int64_t intervalSeconds) override {
    if (first_) first_->RecordWithInterval(series, result, rttUs, intervalSeconds);
    if (second_) second_->RecordWithInterval(std::move(series), result, rttUs, intervalSeconds);
  }
  void RecordCheck(SeriesKey series, int result, const CheckEchoes& echoes,
                   std::int64_t intervalSeconds) override {
    if (first_) first_->RecordCheck(series, result, echoes, intervalSeconds);
    if (second_) second_->RecordCheck(std::move(series), result, echoes, intervalSeconds);
  }
  void RecordEchoes(const SeriesKey& series,
                    const std::vector<std::optional<std::int64_t>>& rttsUs) override {
    if (first_) first_->RecordEchoes(series, rttsUs);
    if (second_) second_->RecordEchoes(series, rttsUs);
  }
  void RecordOwnLink(bool down, std::int64_t atUtc) override {
    if (first_) first_->RecordOwnLink(down, atUtc);
    if (second_) second_->RecordOwnLink(down, atUtc);
  }

 private:
  CheckSink* first_;
  CheckSink* second_;
};

// What both programs run, without any window: the host table, one timer per
// host, the engine, the event log and the history. The owner gives the services the checks
// report through. Everything here runs on the thread that made it; the
// engine reaches the owner only through the services.
class MonitorCore : public QObject, private TimerService {
  Q_OBJECT

 public:
  // Writes the start banner. Without a history path no history is kept;
  // without passwords an alert mail that signs in says no keyring is reachable.
  MonitorCore(Profile& profile, FrameServices& services, std::string logPath,
              std::string historyPath, SmtpPasswords* passwords = nullptr);
  // Shutdown().
  ~MonitorCore() override;

  // The hosts file whose hosts follow the stored ones, instead of the one
  // under "Hosts File"/"Path"; before Load.
  void UseHostsFile(std::string path) { hostsFileGiven_ = std::move(path); }
  const std::string& HostsFile() const { return hostsFile_; }
  // Reads the host table, the hosts file's hosts and "Program Status", starts
  // monitoring when it is 1 and watches the hosts file; false when a timer
  // could not be set ("Unable to start monitor!").
  bool Load();
  // Stops every timer and check, writes the terminate banner, archives the
  // log. Later calls do nothing.
  void Shutdown();

  bool StartMonitor() { return scheduler_.StartMonitor(); }
  bool StopMonitor() { return scheduler_.StopMonitor(); }
  bool SetHostTimer(int id) { return scheduler_.SetHostTimer(id); }
  bool KillHostTimer(int id) { return KillTimer(id); }
  void CheckNow(int id);  // soon, from the event loop
  // Hosts a reload checks at once although their settings stayed.
  using HostFilter = std::function<bool(const HostRecord&)>;
  // Reads the host list again after another program changed the store or
  // the hosts file changed: hosts
  // whose settings stayed keep their state and their timers' phase, the
  // others, and those changed names, are checked at once. How many that
  // are, or why monitoring could not go on ("Unable to start monitor!").
  Result<int> ReloadHosts(const HostFilter& changed = {});
  // Where state changes, alerts, reloads and the hosts file's problems are
  // told: the journal under systemd, else standard error. Others (the own
  // network) tell theirs here too.
  OperatorLog& Notes() { return notes_; }

  // Pauses the alerts of the hosts at positions until that UTC second
  // (kPausedUntilResumed: until resumed; 0 resumes them), kept in the store.
  void PauseAlerts(const std::vector<int>& positions, std::int64_t until);
  int PausedHosts() const;
  // A notification's "Pause 1 hour": only while position still holds the
  // host called name, which the notice was about.
  void PauseFromNotification(int position, const std::string& name);
  // The clock of pauses and outages, for the engine too; tests set their own.
  std::function<std::int64_t()> utcNow = UtcSeconds;

  HostTable& Hosts() { return hosts_; }
  EventLog& Log() { return log_; }
  bool Monitoring() const { return monitoring_.load() == 1; }
  void SetMonitoring(bool on) { monitoring_ = on ? 1 : 0; }
  bool SoundPlaying() const { return soundPlaying_.load(); }
  void ClearSoundPlaying() { soundPlaying_ = false; }
  int ChecksRunning() const { return engine_.ChecksRunning(); }
  // The monitor as Prometheus series, for an endpoint to serve.
  std::shared_ptr<MetricsCollector> Metrics() const { return metrics_; }
  std::string HistoryPath() const { return history_ ? history_->Path() : std::string(); }
  HistoryStatus HistoryState() const { return history_ ? history_->Status() : HistoryStatus{}; }

  // Follows the system's sleep and network services on bus (the system bus;
  // tests give their own): a sleep stops the timers and drops the checks under
  // way, and after it checking starts again once the own link answers.
  void WatchSystem(const QDBusConnection& bus);
  bool Asleep() const { return asleep_; }
  // The own link is judged down: host failures raise no alert.
  bool LinkDown() const;

  // Test access to the timers: ids of the running ones and their periods.
  std::map<int, long long> RunningTimers() const;
  // How long until timer id fires; nothing when it is not running.
  std::optional<long long> NextCheckIn(int id) const { return RemainingMs(id); }
  void FireTimer(int id) { scheduler_.OnTimer(id); }

 signals:
  // A pause began, ended or ran out, or the hosts were read again.
  void PausesChanged();
  // A check, an alert, a pause or a reload changed the host table; one
  // signal, from the event loop, for the edits that came meanwhile.
  void HostsEdited();
  // The hosts file was written, replaced or removed: time for ReloadHosts.
  void HostsFileChanged();

 private:
  bool SetTimer(int id, long long periodMs, long long firstMs) override;
  bool KillTimer(int id) override;
  std::optional<long long> RemainingMs(int id) const override;
  void OnHostTimer(int id);
  void OnSleep(bool sleeping);
  void OnResume();
  // Wakes when the next pause runs out, so those who show pauses follow.
  void ArmPauseExpiry();
  // On any thread.
  void NoteHostsEdited();
  // The hosts file's hosts that go into the table, its problems told; the
  // last ones read while it cannot be read.
  std::vector<HostRecord> FileHosts();
  void NoteReload(int checkedAtOnce);
  void WatchHostsFile();
  void TellHostsFile(NotePriority priority, const HostsFileProblem& problem);

  Profile& profile_;
  JournalLog notes_;
  std::atomic<int> monitoring_{1};
  std::atomic<bool> soundPlaying_{false};
  std::atomic<bool> editNoted_{false};
  HostTable hosts_{[this] { NoteHostsEdited(); }};
  EventLog log_;
  std::unique_ptr<HistoryWriter> history_;
  std::shared_ptr<MetricsCollector> metrics_;
  CheckSinks sinks_;
  struct HostTimer {
    QTimer timer;
    long long periodMs = 0;
  };
  std::map<int, std::unique_ptr<HostTimer>> timers_;
  QTimer pauseExpiry_;
  std::string hostsFileGiven_, hostsFile_;
  std::vector<HostRecord> fileHosts_;
  std::unique_ptr<FileWatch> hostsFileWatch_;
  std::unique_ptr<QSocketNotifier> hostsFileNotifier_;
  Engine engine_;
  Scheduler scheduler_;
  std::unique_ptr<SystemWatch> system_;
  bool asleep_ = false;
  bool shutDown_ = false;
};

}  // namespace kestrelon
