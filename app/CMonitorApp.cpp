#include "app/CMonitorApp.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/CMainFrame.h"
#include "app/client/ControlCommands.h"
#include "app/control/ControlServer.h"
#include "app/monitor/SignalEvents.h"
#include "platform/ControlSocket.h"
#include "platform/TimeText.h"
#include "history/HistoryStore.h"
#include "desktop/MessageBoxes.h"
#include "desktop/Modal.h"
#include "desktop/QtProfile.h"
#include "desktop/Translations.h"
#include "shell/CAboutDlg.h"
#include "shell/CSystemTray.h"

namespace kestrelon {
namespace {

// When the X connection breaks at logout, Qt ends the process with exit():
// no destructor runs then, so the log is closed and archived from here.
std::atomic<CMainFrame*> runningFrame{nullptr};

void CloseLogAtExit() {
  if (CMainFrame* frame = runningFrame.exchange(nullptr)) frame->Log().Close(FormatNow());
}

// How long start-up waits for a tray: at login the panel may start after us.
int TrayWaitMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("KESTRELON_TRAY_WAIT_MS", &ok);
  return ok ? ms : 15000;
}

enum class TrayWait { Found, None, Quit };

// Events are served meanwhile, so a signal to quit is seen; it is asked
// first, as a quit seen there never reaches the event loop that is not
// running yet.
TrayWait WaitForTray(const std::function<bool()>& quitRequested) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    if (quitRequested && quitRequested()) return TrayWait::Quit;
    if (CSystemTray::TrayAvailable()) return TrayWait::Found;
    if (waited.elapsed() >= TrayWaitMs()) return TrayWait::None;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QThread::msleep(100);
  }
}

}  // namespace

std::unique_ptr<CMainFrame> StartMainFrame(Profile& profile, std::string logPath,
                                           std::string historyPath,
                                           const std::function<void(CMainFrame&)>& wire,
                                           const std::function<bool()>& quitRequested) {
  auto frame = std::make_unique<CMainFrame>(profile, std::move(logPath), std::move(historyPath));
  wire(*frame);
  const TrayWait tray = WaitForTray(quitRequested);
  if (tray == TrayWait::Quit) return nullptr;
  if (tray == TrayWait::None) {
    MessageBoxes::Error(CMonitorApp::tr(
        "Kestrelon lives in the system tray, and this desktop has none.\n\n"
        "Start a panel with a system tray (on GNOME, enable the AppIndicator and "
        "KStatusNotifierItem Support extension), then start Kestrelon again."));
    return nullptr;
  }
  if (!frame->OnCreate()) return nullptr;
  return frame;
}

CMonitorApp::CMonitorApp(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);
  // Qt took the whole locale from the environment: numbers the log, the
  // alerts and the metrics print keep their point; windows use QLocale.
  std::setlocale(LC_NUMERIC, "C");
  InstallTranslations(*this);
}

CMonitorApp::~CMonitorApp() {
  runningFrame = nullptr;
  control_.reset();
  frame_.reset();
}

bool CMonitorApp::InitInstance() {
  // The command line may ask the lock's holder to re-read its hosts before
  // the handler is in place; the hosts are read after that anyway.
  std::signal(SIGUSR1, SIG_IGN);
  instance_ = std::make_unique<SingleInstance>();
  if (!instance_->IsFirst()) {
    // A second start, from the menu entry too, opens the running copy's
    // Details window; the daemon's user is told why nothing opens.
    const auto holder = SingleInstance::FindHolder();
    if (holder && holder->program == "kestrelond") {
      std::fprintf(stderr, "Kestrelon already runs for this user: kestrelond, process %d.\n",
                   static_cast<int>(holder->pid));
    } else if (std::string error; !AskToShow(ControlSocketPath(), error)) {
      std::fprintf(stderr, "Kestrelon already runs for this user; it did not open its window: %s\n",
                   error.c_str());
    }
    return false;
  }

  // Sockets need no start-up here. The settings root:
  setOrganizationName(QStringLiteral("Quenmarsh"));
  setApplicationName(QStringLiteral("Kestrelon"));
  profile_ = std::make_unique<QtProfile>();
  const bool firstRun = profile_->Settings().allKeys().isEmpty();

  // Before the start banner: a signal while start-up waits for a tray ends
  // it as Exit does.
  QuitOnSignals();
  frame_ = StartMainFrame(
      *profile_, kEventLogFile, DefaultHistoryPath(),
      [this, firstRun](CMainFrame& frame) {
        frame.SetFirstRun(firstRun);
        frame.onExit = [] { QApplication::quit(); };
        frame.onAbout = [this] { OnAppAbout(); };
        frame.aboutEnabled = [this] { return aboutEnabled_; };
      },
      [this] { return quitRequested_; });
  if (!frame_) return false;
  frame_->StartMetrics();
  StartControl();
  runningFrame = frame_.get();
  static const bool registered = std::atexit(CloseLogAtExit) == 0;
  (void)registered;
  return true;
}

// SIGTERM, SIGINT and the end of the desktop session end the program the way
// Exit does, so the log is always closed and archived. SIGUSR1 and SIGHUP
// read the host list again, as they do in kestrelond; before the main window
// is up its hosts are read anyway.
void CMonitorApp::QuitOnSignals() {
  new SignalEvents({SIGTERM, SIGINT, SIGHUP, SIGUSR1}, [this](int signal) {
    if (signal == SIGUSR1 || signal == SIGHUP) {
      if (frame_) frame_->ReloadHosts();
      return;
    }
    quitRequested_ = true;
    QApplication::quit();
  }, this);
  connect(this, &QGuiApplication::commitDataRequest, this, [] { QApplication::quit(); });
}

// Scripts reach the tray program as they reach kestrelond; it runs without.
void CMonitorApp::StartControl() {
  control_ = std::make_unique<ControlServer>(
      frame_->Core(),
      [this](const MonitorCore::HostFilter& changed) { return frame_->ReloadHosts(changed); });
  control_->onShow = [this] { frame_->ShowDetails(); };
  control_->onQuit = [] { QApplication::quit(); };
  if (const Result<void> listening = control_->Listen(ControlSocketPath()); !listening)
    std::fprintf(stderr, "kestrelon: %s\n", listening.Error().c_str());
}

void CMonitorApp::OnAppAbout() {
  aboutEnabled_ = false;
  CAboutDlg about;
  RunModal(about);
  // Every way out of the box (OK, Escape, closing it) enables the item again.
  aboutEnabled_ = true;
}

}  // namespace kestrelon
