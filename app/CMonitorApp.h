#pragma once

#include <QApplication>
#include <functional>
#include <memory>
#include <string>

#include "platform/SingleInstance.h"

namespace kestrelon {

class CMainFrame;
class ControlServer;
class Profile;
class QtProfile;

// The main window's part of start-up: its start banner, a tray to live in,
// then OnCreate. When any of it fails the window goes again, and with it
// come the terminate banner and the archive, as after Exit; null then.
// An empty history path keeps no history. Once quitRequested answers true,
// the wait for a tray ends that way too, without a word.
std::unique_ptr<CMainFrame> StartMainFrame(Profile& profile, std::string logPath,
                                           std::string historyPath,
                                           const std::function<void(CMainFrame&)>& wire,
                                           const std::function<bool()>& quitRequested = {});

// The application object: one copy per user, the settings root, the main
// window, and the About command.
class CMonitorApp : public QApplication {
  Q_OBJECT

 public:
  CMonitorApp(int& argc, char** argv);
  ~CMonitorApp() override;

  // Start-up in the historic order; false ends the process.
  bool InitInstance();
  CMainFrame* MainFrame() const { return frame_.get(); }

  bool AboutEnabled() const { return aboutEnabled_; }
  void OnAppAbout();

 private:
  void QuitOnSignals();
  void StartControl();

  bool aboutEnabled_ = true;
  bool quitRequested_ = false;  // by a signal, also before the event loop runs
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<QtProfile> profile_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<ControlServer> control_;  // asks frame_'s monitor
};

}  // namespace kestrelon
