/*
 * Wires the monitor core, the metrics server and the desktop notifier to the system tray. The
 * constructor connects the core's signals and the tray's callbacks, and OnCreate must then succeed
 * before any tray icon exists. Every tray command passes through OnCommand, which drops disabled
 * items, so the Details and About dialogs cannot be opened twice while their modal loop runs. Most
 * FrameServices calls queue their work onto this object's thread, and the tooltip is rebuilt from
 * the core's state each time but written to the tray only when its text changed.
 */
#include "app/CMainFrame.h"

#include <QApplication>
#include <QDBusConnection>
#include <QMetaObject>
#include <numeric>

#include "model/SettingsKeys.h"
#include "engine/Engine.h"
#include "desktop/FileLauncher.h"
#include "desktop/Keyring.h"
#include "desktop/MessageBoxes.h"
#include "desktop/Modal.h"
#include "desktop/Sound.h"
#include "shell/Commands.h"
#include "shell/Help.h"
#include "shell/OnlineLinks.h"
#include "shell/PauseMenu.h"
#include "shell/TrayTip.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon {

// Only marked for extraction; TipText hands the raw text to tr() at use, so these source strings
// are the lookup keys in the CMainFrame context and editing them detaches existing translations.
static const char* const kStartedTip =
    QT_TRANSLATE_NOOP("kestrelon::CMainFrame", "Kestrelon is started");
static const char* const kStoppedTip =
    QT_TRANSLATE_NOOP("kestrelon::CMainFrame", "Kestrelon is stoped");

// core_ receives *this as its FrameServices while the frame is still being built, and metrics_
// reads core_.Metrics(), which works only because core_ is declared before metrics_.
CMainFrame::CMainFrame(Profile& profile, std::string logPath, std::string historyPath)
    : profile_(profile),
      // Alert mails that sign in find their password in the desktop keyring.
      core_(profile, *this, std::move(logPath), std::move(historyPath), &Keyring::Shared()),
      metrics_(profile, core_.Metrics(),
               [](const std::string& account) { return Keyring::Shared().FindNow(account); }),
      notifier_(
          DesktopNotifier::Actions::DetailsAndPause,
          [this](const NotificationRequest& r) {
            // The notifier's display callback: each request becomes a tray balloon, flagged
            // critical when the request is.
            tray_.ShowBalloon(QString::fromStdString(r.summary), QString::fromStdString(r.body),
                              r.critical);
          },
          [this](const NotificationRequest& r, const QString& action) {
            OnNotificationAction(r, action);
          }) {
  // OnCommand checks IsCommandEnabled first, so a click on a disabled item does nothing.
  tray_.SetCommandHandler([this](int id) { OnCommand(id); });
  tray_.SetUpdateHandler([this](QMenu& menu) { UpdateMenu(menu); });
  // A changed hosts file reloads with the default empty filter.
  connect(&core_, &MonitorCore::HostsFileChanged, this, [this] { ReloadHosts(); });
  // A pause change alters the paused count in the tip, and the Details window hears of it through
  // the queue.
  connect(&core_, &MonitorCore::PausesChanged, this, [this] {
    UpdateTip();
    PostToDetails(WM_PAUSES_CHANGED, 0, 0);
  });
}

// The core is shut down while the icon still exists; the icon goes last.
CMainFrame::~CMainFrame() {
  core_.Shutdown();
  tray_.RemoveIcon();
}

// The order matters: without ICMP access or a loaded core, no tray is created and the caller ends
// the program.
bool CMainFrame::OnCreate() {
  std::string why;
  if (!Engine::CanOpenIcmp(&why)) {
    MessageBoxes::Error(QString::fromStdString(why));
    return false;
  }
  if (!core_.Load()) {
    MessageBoxes::Error(tr("Unable to start monitor!"));
    return false;
  }
  core_.WatchSystem(QDBusConnection::systemBus());
  // The starting icon follows the monitoring state that Load restored.
  if (!tray_.Create(TipText(), Monitoring() ? IDI_MONITOR_RUNNING : IDI_MONITOR_STOPPED,
                    IDR_TRAY_MENU))
    return false;
  tray_.SetDefaultMenuItem(ID_DETAILS, false);
  return true;
}

void CMainFrame::StartMetrics() {
  // A start failure is reported, and the Waiting check below still runs afterwards, so both
  // messages can appear.
  if (const Result<void> started = metrics_.Start({}); !started)
    MessageBoxes::Error(QString::fromStdString(started.Error()));
  // Closed until its password can be had; it opens by itself then.
  if (!metrics_.Waiting().empty()) MessageBoxes::Error(QString::fromStdString(metrics_.Waiting()));
}

// The error is shown here and also returned, so a control-socket caller can report it too; the tip
// and Details are refreshed even after a failure.
Result<int> CMainFrame::ReloadHosts(const MonitorCore::HostFilter& changed) {
  Result<int> checked = core_.ReloadHosts(changed);
  if (!checked) MessageBoxes::Error(QString::fromStdString(checked.Error()));
  // A table emptied while monitoring puts the running icon back, whatever icon the removed hosts
  // had left.
  if (Monitoring() && Hosts().Count() == 0) tray_.SetIconFromResource(IDI_MONITOR_RUNNING);
  UpdateTip();
  PostToDetails(WM_HOSTS_RELOADED, 0, 0);
  return checked;
}

// Only Details and About can be disabled; every other id counts as enabled.
bool CMainFrame::IsCommandEnabled(int id) const {
  if (id == ID_DETAILS) return detailsEnabled_;
  if (id == ID_APP_ABOUT) return aboutEnabled();
  return true;
}

void CMainFrame::UpdateMenu(QMenu&) {
  if (QAction* a = tray_.Action(ID_START_STOP))
    a->setText(Monitoring() ? tr("&Stop") : tr("&Start"));
  if (QAction* a = tray_.Action(ID_DETAILS)) a->setEnabled(IsCommandEnabled(ID_DETAILS));
  if (QAction* a = tray_.Action(ID_APP_ABOUT)) a->setEnabled(IsCommandEnabled(ID_APP_ABOUT));
}

void CMainFrame::OnCommand(int id) {
  if (!IsCommandEnabled(id)) return;
  switch (id) {
    case ID_START_STOP: OnStartStop(); break;
    case ID_DETAILS: OnDetails(); break;
    case ID_HELP_TOPICS: ShowHelp(); break;
    case ID_APP_ABOUT: if (onAbout) onAbout(); break;
    case ID_APP_EXIT: if (onExit) onExit(); break;
    // An end time of 0 clears the pauses of every host.
    case ID_RESUME_ALERTS: PauseAllHosts(0); break;
    default:
      // The pause items form a contiguous range: for example, ID_PAUSE_ALERTS_FIRST + 2 becomes
      // choice 2, measured from the core's clock.
      if (id >= ID_PAUSE_ALERTS_FIRST && id < ID_PAUSE_ALERTS_FIRST + kPauseChoices)
        PauseAllHosts(PauseUntil(id - ID_PAUSE_ALERTS_FIRST, core_.utcNow()));
      else if (IsOnlineCommand(id))
        OpenOnlinePage(id);
      break;
  }
}

QString CMainFrame::TipText() {
  QString tip = tr(Monitoring() ? kStartedTip : kStoppedTip);
  const int paused = core_.PausedHosts();
  QString lastLines;
  if (paused == 1) lastLines = QStringLiteral("\n") + tr("1 host paused");
  if (paused > 1) lastLines = QStringLiteral("\n") + tr("%1 hosts paused").arg(paused);
  // Said last, as the paused hosts are, so no list of names crowds it out.
  if (core_.LinkDown()) lastLines += QStringLiteral("\n") + tr("Network connection lost");
  std::vector<std::string> names;
  // While monitoring, the previous failing set is fed back so that a host being rechecked keeps
  // its place; when monitoring stops, the set is emptied and no names are listed.
  failing_ = Monitoring() ? FailingHosts(Hosts(), failing_, names) : std::set<std::string>{};
  if (!names.empty()) {
    // The -1 pays for the newline added before the names: with a 20-character status and a
    // 16-character paused line, FailingLine gets kTipLength − 37 characters.
    const int room = kTipLength - static_cast<int>(tip.size() + lastLines.size()) - 1;
    tip += QLatin1Char('\n') + FailingLine(names, room);
  }
  return tip + lastLines;
}

void CMainFrame::UpdateTip() {
  const QString tip = TipText();
  if (tip != tray_.TipText()) tray_.SetTipText(tip);
}

// Positions run from 0 to Count−1; an empty table pauses nothing.
void CMainFrame::PauseAllHosts(std::int64_t until) {
  std::vector<int> positions(static_cast<std::size_t>(core_.Hosts().Count()));
  std::iota(positions.begin(), positions.end(), 0);
  core_.PauseAlerts(positions, until);
}

void CMainFrame::OnStartStop() {
  // The flag flips before Start/Stop runs; on failure the method returns before Details is told
  // and before the setting is written.
  core_.SetMonitoring(!Monitoring());
  if (Monitoring()) {
    if (!StartMonitor()) {
      MessageBoxes::Error(tr("Unable to start monitor!"));
      return;
    }
    tray_.SetIconFromResource(IDI_MONITOR_RUNNING);
    UpdateTip();
  } else {
    if (!StopMonitor()) {
      MessageBoxes::Error(tr("Unable to stop monitor!"));
      return;
    }
    tray_.SetIconFromResource(IDI_MONITOR_STOPPED);
    UpdateTip();
  }
  PostToDetails(WM_PROGRAM_STATUS, 0, 0);
  profile_.WriteInt(kOptionsSection, kProgramStatusKey, Monitoring() ? 1 : 0);
}

void CMainFrame::ShowDetails() {
  // With no Details dialog open, one is opened through the normal command path; otherwise every
  // top-level window titled kDetailsTitle is restored and raised.
  if (detailsEnabled_) {
    OnCommand(ID_DETAILS);
    return;
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->windowTitle() != QLatin1String(kDetailsTitle)) continue;
    window->showNormal();
    window->raise();
    window->activateWindow();
  }
}

void CMainFrame::OnDetails() {
  // While false, OnCommand refuses ID_DETAILS, so the modal dialog cannot be reopened. The inner
  // scope destroys the dialog, which saves its state, before the item is enabled again.
  detailsEnabled_ = false;
  {
    // Saves its placement, columns and defaults when it goes.
    CDetailsDlg details(*this);
    RunModal(details);
  }
  detailsEnabled_ = true;
}

void CMainFrame::PostToDetails(int message, int wParam, int lParam) {
  // Queued so any thread can call it; host and program status changes refresh the tip first, and
  // with no sink set only that refresh happens.
  QMetaObject::invokeMethod(this, [this, message, wParam, lParam] {
    if (message == WM_HOST_STATUS || message == WM_PROGRAM_STATUS) UpdateTip();
    if (detailsSink_) detailsSink_(message, wParam, lParam);
  }, Qt::QueuedConnection);
}

void CMainFrame::SetTrayIcon(int iconId) {
  QMetaObject::invokeMethod(this, [this, iconId] {
    tray_.SetIconFromResource(iconId);
    UpdateTip();
  }, Qt::QueuedConnection);
}

void CMainFrame::MessageBeep() {
  QMetaObject::invokeMethod(this, [] { Sound::PlayErrorBeep(); }, Qt::QueuedConnection);
}

void CMainFrame::ShowMessageBox(MessageBoxRequest request,
                                std::function<void(MessageBoxResult)> done) {
  // Unlike its neighbours, this is handed to MessageBoxes directly, with no queueing here.
  MessageBoxes::ShowAsync(std::move(request), std::move(done));
}

void CMainFrame::PlayWav(const std::string& path, bool loop) {
  QMetaObject::invokeMethod(this, [path, loop] { Sound::PlayWav(QString::fromStdString(path), loop); },
                            Qt::QueuedConnection);
}

void CMainFrame::StartFile(FileRequest request, std::function<void(bool)> done) {
  // The request and callback are moved into the queued lambda; done, when set, learns whether the
  // launch started.
  QMetaObject::invokeMethod(this, [request = std::move(request), done = std::move(done)] {
    const bool started = FileLauncher::Start(request);
    if (done) done(started);
  }, Qt::QueuedConnection);
}

void CMainFrame::ShowNotification(NotificationRequest request) {
  QMetaObject::invokeMethod(this, [this, request = std::move(request)] { notifier_.Show(request); },
                            Qt::QueuedConnection);
}

void CMainFrame::WithdrawNotification(int position, std::string hostName) {
  QMetaObject::invokeMethod(
      this, [this, position, name = std::move(hostName)] { notifier_.Withdraw(position, name); },
      Qt::QueuedConnection);
}

void CMainFrame::OnNotificationAction(const NotificationRequest& request, const QString& action) {
  // Actions other than these two are ignored.
  if (action == QLatin1String(DesktopNotifier::kDetailsAction)) {
    ShowDetails();
  } else if (action == QLatin1String(DesktopNotifier::kPauseAction)) {
    core_.PauseFromNotification(request.position, request.hostName);
  }
}

void CMainFrame::StopSound() {
  // Playback is stopped before the core's playing flag is cleared.
  Sound::StopAll();
  core_.ClearSoundPlaying();
}

void CMainFrame::SetDetailsSink(std::function<void(int, int, int)> sink) {
  detailsSink_ = std::move(sink);
}

std::string CMainFrame::HistoryPath() const { return core_.HistoryPath(); }

HistoryStatus CMainFrame::HistoryState() const { return core_.HistoryState(); }

}  // namespace kestrelon
