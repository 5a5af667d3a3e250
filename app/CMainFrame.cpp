#include "app/CMainFrame.h"

#include <QMetaObject>
#include <ctime>

#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "platform/TimeText.h"
#include "desktop/FileLauncher.h"
#include "desktop/MessageBoxes.h"
#include "desktop/Modal.h"
#include "desktop/Sound.h"
#include "shell/Commands.h"
#include "shell/Help.h"
#include "shell/OnlineLinks.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon {

static const char* const kStartedTip = "Kestrelon is started";
static const char* const kStoppedTip = "Kestrelon is stoped";

namespace {

std::unique_ptr<HistoryWriter> MakeHistory(std::string path) {
  if (path.empty()) return nullptr;
  return std::make_unique<HistoryWriter>(std::move(path), [] {
    return static_cast<std::int64_t>(std::time(nullptr));
  });
}

}  // namespace

CMainFrame::CMainFrame(Profile& profile, std::string logPath, std::string historyPath)
    : profile_(profile),
      log_(std::move(logPath)),
      history_(MakeHistory(std::move(historyPath))),
      engine_(EngineContext{hosts_, log_, *this, monitoring_, soundPlaying_, history_.get()}),
      scheduler_(hosts_, *this, [this](int position) { engine_.StartCheck(position); }) {
  log_.WriteStartBanner(FormatNow());
  tray_.SetCommandHandler([this](int id) { OnCommand(id); });
  tray_.SetUpdateHandler([this](QMenu& menu) { UpdateMenu(menu); });
}

CMainFrame::~CMainFrame() {
  for (auto& [id, timer] : timers_) timer->stop();
  engine_.Shutdown();
  log_.Close(FormatNow());
  tray_.RemoveIcon();
}

bool CMainFrame::OnCreate() {
  std::string why;
  if (!Engine::CanOpenIcmp(&why)) {
    MessageBoxes::Error(QString::fromStdString(why));
    return false;
  }
  LoadHostTable(profile_, hosts_);
  // Only 1 is monitoring; a hand-edited value of anything else is stopped.
  monitoring_ = profile_.GetInt(kOptionsSection, kProgramStatusKey, monitoring_.load()) == 1;
  QString tip = kStoppedTip;
  int icon = IDI_MONITOR_STOPPED;
  if (monitoring_ == 1) {
    if (!StartMonitor()) {
      MessageBoxes::Error(QStringLiteral("Unable to start monitor!"));
      return false;
    }
    tip = kStartedTip;
    icon = IDI_MONITOR_RUNNING;
  }
  if (!tray_.Create(tip, icon, IDR_TRAY_MENU)) return false;
  tray_.SetDefaultMenuItem(ID_DETAILS, false);
  return true;
}

void CMainFrame::ReloadHosts() {
  const bool monitoring = Monitoring();
  // Before the table changes, so the timers of hosts that went are killed too.
  if (monitoring) StopMonitor();
  ReloadHostTable(profile_, hosts_);
  if (monitoring && hosts_.Count() == 0) tray_.SetIconFromResource(IDI_MONITOR_RUNNING);
  if (monitoring && !StartMonitor()) MessageBoxes::Error(QStringLiteral("Unable to start monitor!"));
  PostToDetails(WM_HOSTS_RELOADED, 0, 0);
}

bool CMainFrame::IsCommandEnabled(int id) const {
  if (id == ID_DETAILS) return detailsEnabled_;
  if (id == ID_APP_ABOUT) return aboutEnabled();
  return true;
}

void CMainFrame::UpdateMenu(QMenu&) {
  if (QAction* a = tray_.Action(ID_START_STOP))
    a->setText(monitoring_ == 1 ? QStringLiteral("&Stop") : QStringLiteral("&Start"));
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
    default: if (IsOnlineCommand(id)) OpenOnlinePage(id); break;
  }
}

void CMainFrame::OnStartStop() {
  monitoring_ = monitoring_ == 1 ? 0 : 1;
  if (monitoring_ == 1) {
    if (!StartMonitor()) {
      MessageBoxes::Error(QStringLiteral("Unable to start monitor!"));
      return;
    }
    tray_.SetIconFromResource(IDI_MONITOR_RUNNING);
    tray_.SetTipText(kStartedTip);
  } else {
    if (!StopMonitor()) {
      MessageBoxes::Error(QStringLiteral("Unable to stop monitor!"));
      return;
    }
    tray_.SetIconFromResource(IDI_MONITOR_STOPPED);
    tray_.SetTipText(kStoppedTip);
  }
  PostToDetails(WM_PROGRAM_STATUS, 0, 0);
  profile_.WriteInt(kOptionsSection, kProgramStatusKey, monitoring_);
}

void CMainFrame::OnDetails() {
  detailsEnabled_ = false;
  {
    // Saves its placement, columns and defaults when it goes.
    CDetailsDlg details(*this);
    RunModal(details);
  }
  detailsEnabled_ = true;
}

void CMainFrame::PostToDetails(int message, int wParam, int lParam) {
  QMetaObject::invokeMethod(this, [this, message, wParam, lParam] {
    if (detailsSink_) detailsSink_(message, wParam, lParam);
  }, Qt::QueuedConnection);
}

void CMainFrame::SetTrayIcon(int iconId) {
  QMetaObject::invokeMethod(this, [this, iconId] { tray_.SetIconFromResource(iconId); },
                            Qt::QueuedConnection);
}

void CMainFrame::MessageBeep() {
  QMetaObject::invokeMethod(this, [] { Sound::PlayErrorBeep(); }, Qt::QueuedConnection);
}

void CMainFrame::ShowMessageBox(MessageBoxRequest request,
                                std::function<void(MessageBoxResult)> done) {
  MessageBoxes::ShowAsync(std::move(request), std::move(done));
}

void CMainFrame::PlayWav(const std::string& path, bool loop) {
  QMetaObject::invokeMethod(this, [path, loop] { Sound::PlayWav(QString::fromStdString(path), loop); },
                            Qt::QueuedConnection);
}

void CMainFrame::StartFile(FileRequest request, std::function<void(bool)> done) {
  QMetaObject::invokeMethod(this, [request = std::move(request), done = std::move(done)] {
    const bool started = FileLauncher::Start(request);
    if (done) done(started);
  }, Qt::QueuedConnection);
}

void CMainFrame::StopSound() {
  Sound::StopAll();
  soundPlaying_ = false;
}

void CMainFrame::CheckNow(int id) {
  QMetaObject::invokeMethod(this, [this, id] { scheduler_.OnTimer(id); }, Qt::QueuedConnection);
}

void CMainFrame::SetDetailsSink(std::function<void(int, int, int)> sink) {
  detailsSink_ = std::move(sink);
}

std::string CMainFrame::HistoryPath() const { return history_ ? history_->Path() : std::string(); }

HistoryStatus CMainFrame::HistoryState() const {
  return history_ ? history_->Status() : HistoryStatus{};
}

bool CMainFrame::SetTimer(int id, long long periodMs) {
  if (periodMs <= 0 || periodMs > std::numeric_limits<int>::max()) return false;
  auto& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, [this, id] { scheduler_.OnTimer(id); });
  }
  timer->start(static_cast<int>(periodMs));
  return true;
}

bool CMainFrame::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end() || !it->second->isActive()) return false;
  it->second->stop();
  return true;
}

std::map<int, long long> CMainFrame::RunningTimers() const {
  std::map<int, long long> running;
  for (const auto& [id, timer] : timers_)
    if (timer->isActive()) running[id] = timer->interval();
  return running;
}

}  // namespace kestrelon
