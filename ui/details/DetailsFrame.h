#pragma once

#include <QIcon>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "model/HostTable.h"
#include "model/Profile.h"
#include "history/HistoryWriter.h"
#include "ui/options/MetricsService.h"

namespace kestrelon {

// What the Details window and its dialogs use of the main window. The main
// window implements it; tests give a fake.
class DetailsFrame {
 public:
  virtual ~DetailsFrame() = default;

  virtual HostTable& Hosts() = 0;
  virtual Profile& Settings() = 0;

  virtual bool Monitoring() const = 0;
  virtual bool SoundPlaying() const = 0;
  virtual void StopSound() = 0;  // stops every sound, clears the flag

  virtual bool StartMonitor() = 0;
  virtual bool StopMonitor() = 0;
  virtual bool SetHostTimer(int id) = 0;  // id = position + 1, period from the interval
  virtual bool KillHostTimer(int id) = 0;
  virtual void CheckNow(int id) = 0;      // a check of that host soon (posted)

  virtual void SetTrayIcon(int iconId) = 0;
  virtual QIcon TrayIcon() const = 0;  // the icon the tray shows now

  // The open Details window receives the engine's notifications through the
  // sink (message, wParam, lParam) on the user-interface thread; nullptr when
  // it closes.
  virtual void SetDetailsSink(std::function<void(int, int, int)> sink) = 0;

  // The history file, empty when none is kept, and whether it is written.
  virtual std::string HistoryPath() const { return {}; }
  virtual HistoryStatus HistoryState() const { return {}; }
  // Now, as the history windows see it: seconds since the epoch.
  virtual std::int64_t HistoryNow() const { return static_cast<std::int64_t>(std::time(nullptr)); }
  // The metrics endpoint the options move; none: the options leave it out.
  virtual MetricsService* Metrics() { return nullptr; }

  // The program's own commands, as the tray menu gives them (ids of
  // shell/Commands.h and shell/PauseMenu.h): start/stop, pausing every host,
  // About, Exit. A disabled one is ignored.
  virtual void ProgramCommand(int id) = 0;
  virtual bool ProgramCommandEnabled(int id) const = 0;
  // The settings store held nothing when the program started: the lists
  // then show their first-run columns.
  virtual bool FirstRun() const { return false; }

  // Pauses the alerts of the hosts at positions until that UTC second
  // (kPausedUntilResumed: until resumed; 0 resumes them), kept in the store.
  virtual void PauseAlerts(const std::vector<int>& positions, std::int64_t until) = 0;
};

}  // namespace kestrelon
