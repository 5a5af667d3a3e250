#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "model/HostTable.h"
#include "engine/Engine.h"
#include "engine/FrameServices.h"
#include "engine/Scheduler.h"
#include "eventlog/EventLog.h"
#include "history/HistoryWriter.h"
#include "shell/CSystemTray.h"
#include "ui/details/DetailsFrame.h"

namespace kestrelon {

class Profile;

// The hidden main window: owns the host table, the timers, the engine, the
// tray icon and the event log for the whole run, and handles the tray's
// commands. Everything here runs on the user-interface thread, except the
// FrameServices calls, which queue their work to it.
class CMainFrame : public QObject,
                   public FrameServices,
                   public DetailsFrame,
                   private TimerService {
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

  // Reads the host list again after another program changed the store and
  // restarts the checks, as a removal does.
  void ReloadHosts();

  // Routes a tray command; a command whose item is disabled is ignored.
  void OnCommand(int id);
  bool IsCommandEnabled(int id) const;
  void UpdateMenu(QMenu& menu);

  CSystemTray& Tray() { return tray_; }
  EventLog& Log() { return log_; }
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

  // DetailsFrame (user-interface thread)
  HostTable& Hosts() override { return hosts_; }
  Profile& Settings() override { return profile_; }
  bool Monitoring() const override { return monitoring_.load() == 1; }
  bool SoundPlaying() const override { return soundPlaying_.load(); }
  void StopSound() override;
  bool StartMonitor() override { return scheduler_.StartMonitor(); }
  bool StopMonitor() override { return scheduler_.StopMonitor(); }
  bool SetHostTimer(int id) override { return scheduler_.SetHostTimer(id); }
  bool KillHostTimer(int id) override { return KillTimer(id); }
  void CheckNow(int id) override;
  QIcon TrayIcon() const override { return tray_.GetIcon(); }
  void SetDetailsSink(std::function<void(int, int, int)> sink) override;
  std::string HistoryPath() const override;
  HistoryStatus HistoryState() const override;

  // Test access to the timers: ids of the running ones and their periods.
  std::map<int, long long> RunningTimers() const;
  void FireTimer(int id) { scheduler_.OnTimer(id); }

 private:
  // TimerService
  bool SetTimer(int id, long long periodMs) override;
  bool KillTimer(int id) override;

  void OnStartStop();
  void OnDetails();

  Profile& profile_;
  std::atomic<int> monitoring_{1};
  std::atomic<bool> soundPlaying_{false};
  HostTable hosts_;
  EventLog log_;
  std::unique_ptr<HistoryWriter> history_;
  CSystemTray tray_;
  bool detailsEnabled_ = true;
  std::map<int, std::unique_ptr<QTimer>> timers_;
  std::function<void(int, int, int)> detailsSink_;
  Engine engine_;
  Scheduler scheduler_;
};

}  // namespace kestrelon
