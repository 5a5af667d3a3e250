#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <memory>
#include <vector>

#include "model/HostTable.h"
#include "engine/FrameServices.h"
#include "desktop/DesktopNotifier.h"
#include "eventlog/EventLog.h"
#include "history/HistoryWriter.h"
#include "app/web/MetricsServer.h"
#include "app/monitor/MonitorCore.h"
#include "shell/CSystemTray.h"
#include "ui/details/DetailsFrame.h"

namespace kestrelon {

class Profile;

// The hidden main window: owns the monitor (host table, timers, engine and
// event log) and the tray icon for the whole run, and handles the tray's
// commands. Everything here runs on the user-interface thread, except the
// FrameServices calls, which queue their work to it.
class CMainFrame : public QObject,
                   public FrameServices,
                   public DetailsFrame,
                   private MetricsService {
  Q_OBJECT

 public:
  // Writes the start banner (the event log lives in the current directory).
  // Without a history path no history is kept.
  explicit CMainFrame(Profile& profile, std::string logPath = kEventLogFile,
                      std::string historyPath = {});
  // Stops every check, writes the terminate banner, archives the log, removes the icon.
  ~CMainFrame() override;

  // Start-up after construction; false ends the program.
  bool OnCreate();

  // Reads the host list again after another program changed the store: hosts
  // whose settings stayed go on as they were, the others are checked at once.
  Result<int> ReloadHosts(const MonitorCore::HostFilter& changed = {});

  // Routes a tray command; a command whose item is disabled is ignored.
  void OnCommand(int id);
  // Opens the Details window, or raises the open one. Callers that must
  // answer first (D-Bus, the control socket) queue it.
  void ShowDetails();
  bool IsCommandEnabled(int id) const;
  void UpdateMenu(QMenu& menu);

  // The metrics endpoint the store asks for; a message says why when it
  // cannot be.
  void StartMetrics();

  CSystemTray& Tray() { return tray_; }
  MonitorCore& Core() { return core_; }
  EventLog& Log() { return core_.Log(); }
  bool DetailsEnabled() const { return detailsEnabled_; }

  // Hooks for the commands that live in other parts of the program.
  std::function<bool()> aboutEnabled = [] { return true; };
  std::function<void()> onAbout;
  std::function<void()> onExit;

  // FrameServices (any thread)
  void PostToDetails(int message, int wParam, int lParam) override;
  void SetTrayIcon(int iconId) override;
  void MessageBeep() override;
  void ShowMessageBox(MessageBoxRequest request,
                      std::function<void(MessageBoxResult)> done) override;
  void PlayWav(const std::string& path, bool loop) override;
  void StartFile(FileRequest request, std::function<void(bool started)> done) override;
  void ShowNotification(NotificationRequest request) override;
  void WithdrawNotification(int position, std::string hostName) override;
  // An action chosen on one of our notifications: "details" opens the
  // Details window or raises it, "pause-1h" pauses that host for an hour.
  void OnNotificationAction(const NotificationRequest& request, const QString& action);

  // DetailsFrame (user-interface thread)
  HostTable& Hosts() override { return core_.Hosts(); }
  Profile& Settings() override { return profile_; }
  bool Monitoring() const override { return core_.Monitoring(); }
  bool SoundPlaying() const override { return core_.SoundPlaying(); }
  void StopSound() override;
  bool StartMonitor() override { return core_.StartMonitor(); }
  bool StopMonitor() override { return core_.StopMonitor(); }
  bool SetHostTimer(int id) override { return core_.SetHostTimer(id); }
  bool KillHostTimer(int id) override { return core_.KillHostTimer(id); }
  void CheckNow(int id) override { core_.CheckNow(id); }
  QIcon TrayIcon() const override { return tray_.GetIcon(); }
  void SetDetailsSink(std::function<void(int, int, int)> sink) override;
  std::string HistoryPath() const override;
  HistoryStatus HistoryState() const override;
  void PauseAlerts(const std::vector<int>& positions, std::int64_t until) override {
    core_.PauseAlerts(positions, until);
  }
  // The clock of pauses, for the engine too; tests set their own.
  void SetClock(std::function<std::int64_t()> utcNow) { core_.utcNow = std::move(utcNow); }
  MetricsService* Metrics() override { return this; }
  void ProgramCommand(int id) override { OnCommand(id); }
  bool ProgramCommandEnabled(int id) const override { return IsCommandEnabled(id); }
  bool FirstRun() const override { return firstRun_; }
  // The store held nothing at start (tests and start-up set it).
  void SetFirstRun(bool firstRun) { firstRun_ = firstRun; }

  // Test access to the timers: ids of the running ones and their periods.
  std::map<int, long long> RunningTimers() const { return core_.RunningTimers(); }
  std::optional<long long> NextCheckIn(int id) const { return core_.NextCheckIn(id); }
  int ChecksRunning() const { return core_.ChecksRunning(); }
  void FireTimer(int id) { core_.FireTimer(id); }

 private:
  void OnStartStop();
  void OnDetails();
  // "Kestrelon is started" or "... stoped", with the failing hosts while
  // monitoring and how many hosts are paused.
  QString TipText();
  void UpdateTip();
  void PauseAllHosts(std::int64_t until);

  // MetricsService
  std::string MetricsListen() const override { return metrics_.Listen(); }
  std::string MetricsUrl() const override { return metrics_.Url(); }
  Result<void> SetMetricsListen(const std::string& listen) override {
    return metrics_.Move(listen);
  }

  Profile& profile_;
  CSystemTray tray_;
  bool detailsEnabled_ = true;
  bool firstRun_ = false;
  // The hosts the tip last named failing ("NAME" or "NAME:PORT"): one being
  // checked again keeps its place until its result.
  std::set<std::string> failing_;
  std::function<void(int, int, int)> detailsSink_;
  MonitorCore core_;
  MetricsServer metrics_;  // serves core_'s hosts, so it goes first
  DesktopNotifier notifier_;
};

}  // namespace kestrelon
