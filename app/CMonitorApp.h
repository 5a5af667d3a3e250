#pragma once

#include <QApplication>
#include <memory>

#include "platform/SingleInstance.h"

namespace kestrelon {

class CMainFrame;
class QtProfile;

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
  bool WaitForTray();
  void QuitOnSignals();

  bool aboutEnabled_ = true;
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<QtProfile> profile_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace kestrelon
