#pragma once

#include <QIcon>
#include <memory>
#include <string>
#include <vector>

#include "model/AlertKinds.h"
#include "model/HostStore.h"
#include "engine/FrameServices.h"
#include "desktop/QtProfile.h"
#include "shell/CSystemTray.h"
#include "tests/support/TempDir.h"
#include "ui/details/DetailsFrame.h"

namespace kestrelon::test {

// The main window as the Details window sees it: a real settings file in a
// temporary folder, a host table, and a record of every call into the monitor.
class FakeDetailsFrame : public DetailsFrame {
 public:
  FakeDetailsFrame() : iniFile_(QString::fromStdString(dir_.File("Kestrelon.ini"))), profile_(iniFile_) {}

  HostTable& Hosts() override { return hosts; }
  Profile& Settings() override { return profile_; }
  bool Monitoring() const override { return monitoring; }
  bool SoundPlaying() const override { return soundPlaying; }
  void StopSound() override { calls.push_back("StopSound"); soundPlaying = false; }
  bool StartMonitor() override { calls.push_back("StartMonitor"); return startMonitorOk; }
  bool StopMonitor() override { calls.push_back("StopMonitor"); return stopMonitorOk; }
  bool SetHostTimer(int id) override {
    calls.push_back("SetHostTimer " + std::to_string(id));
    return setTimerOk;
  }
  bool KillHostTimer(int id) override {
    calls.push_back("KillHostTimer " + std::to_string(id));
    return killTimerOk;
  }
  void CheckNow(int id) override { calls.push_back("CheckNow " + std::to_string(id)); }
  void SetTrayIcon(int iconId) override { trayIcon = iconId; }
  QIcon TrayIcon() const override { return CSystemTray::LoadIcon(trayIcon); }
  void SetDetailsSink(std::function<void(int, int, int)> s) override { sink = std::move(s); }
  std::string HistoryPath() const override { return historyPath; }
  std::int64_t HistoryNow() const override { return historyNow; }
  void PauseAlerts(const std::vector<int>& positions, std::int64_t until) override {
    SetPausedUntil(hosts, profile_, positions, until);
  }
  void ProgramCommand(int id) override { calls.push_back("ProgramCommand " + std::to_string(id)); }
  bool ProgramCommandEnabled(int id) const override { return id != disabledCommand; }
  bool FirstRun() const override { return firstRun; }

  // A second look at the settings file, as the next start of the program has it.
  QtProfile Reopened() {
    profile_.Settings().sync();
    return QtProfile(iniFile_);
  }
  std::unique_ptr<HostTable> LoadedHosts() {
    QtProfile reopened = Reopened();
    auto table = std::make_unique<HostTable>();
    LoadHostTable(reopened, *table);
    return table;
  }
  void AddHosts(const std::vector<HostRecord>& records) {
    hosts.Edit([&](HostTable::Records& r, int& count) {
      for (const HostRecord& h : records) r[count++] = h;
    });
  }

  HostTable hosts;
  bool monitoring = false;
  bool soundPlaying = false;
  bool startMonitorOk = true;
  bool stopMonitorOk = true;
  bool setTimerOk = true;
  bool killTimerOk = true;
  int trayIcon = IDI_MONITOR_STOPPED;
  std::vector<std::string> calls;
  int disabledCommand = 0;  // ProgramCommandEnabled answers false for it
  bool firstRun = false;
  std::function<void(int, int, int)> sink;
  std::string historyPath;  // none kept unless set
  std::int64_t historyNow = 0;

 private:
  TempDir dir_;
  QString iniFile_;
  QtProfile profile_;
};

// A host as a user adds it, with the factory settings.
inline HostRecord MakeHost(std::string name, int verify = 0, int port = 0, int protocol = Tcp) {
  HostRecord h;
  h.name = std::move(name);
  h.verify = verify;
  h.port = port;
  h.protocol = protocol;
  h.interval = 10;
  h.timeout = 5;
  h.packetSize = 32;
  h.retries = 3;
  h.audibleAlert = 1;
  h.messageBox.sec = 30;
  // Every kind's, so a kind added later is stored and loaded back whole.
  for (const AlertKind& kind : AlertKinds()) kind.schedule(h) = {1, 3, 5};
  return h;
}

}  // namespace kestrelon::test
