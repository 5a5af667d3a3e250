/*
 * Stands in for the desktop when the checks run under kestrelond. Text goes to standard error, and
 * sound and message-box alerts are dropped with one note per kind. File starts and notifications
 * are queued onto this object's thread, where the notifier is made on first use.
 */
#include "app/daemon/DaemonServices.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QMetaObject>
#include <utility>

#include "desktop/ProgramStarter.h"

namespace kestrelon {

void Diagnostic(const std::string& text) {
  const std::string line = "kestrelond: " + text + "\n";
  // The whole line goes to a single write call, bypassing stdio buffering; its result is ignored.
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
}

void DaemonServices::NoteSoundSkipped() {
  // The atomic exchange lets only the first caller, on any thread, print the note.
  if (!soundNoted_.exchange(true))
    Diagnostic("sound alerts are skipped: there is no desktop to play them on.");
}

void DaemonServices::MessageBeep() { NoteSoundSkipped(); }

void DaemonServices::PlayWav(const std::string&, bool) { NoteSoundSkipped(); }

// The program's own messages have the application name as their caption;
// an alert's box has a caption of its own.
void DaemonServices::ShowMessageBox(MessageBoxRequest request,
                                    std::function<void(MessageBoxResult)> done) {
  if (request.caption.empty())
    Diagnostic(request.text);
  else if (!messageNoted_.exchange(true))
    Diagnostic("message box alerts are skipped: there is no desktop to show them on.");
  // The caller is answered at once with the default button.
  if (done) done(MessageBoxResult{request.defaultButton, false});
}

void DaemonServices::StartFile(FileRequest request, std::function<void(bool)> done) {
  QMetaObject::invokeMethod(this, [request = std::move(request), done = std::move(done)] {
    const std::optional<bool> started = ProgramStarter::Start(request);
    // An empty optional means the file is not a program, and done then gets false.
    if (!started) Diagnostic(request.file + " is not a program; only a desktop can open it.");
    if (done) done(started.value_or(false));
  }, Qt::QueuedConnection);
}

void DaemonServices::NoteNotificationSkipped(const char* why) {
  // Noted once, for whichever reason comes first; later reasons are dropped.
  if (!std::exchange(notificationNoted_, true))
    Diagnostic(std::string("notification alerts are skipped: ") + why);
}

// Queued to this object's thread, where the notifier lives and its replies arrive.
void DaemonServices::ShowNotification(NotificationRequest request) {
  QMetaObject::invokeMethod(this, [this, request = std::move(request)] {
    // The bus is checked on every call, so each notification is skipped while there is no
    // connection.
    if (!QDBusConnection::sessionBus().isConnected()) {
      NoteNotificationSkipped("there is no session bus to show them on.");
      return;
    }
    if (!notifier_) {
      notifier_ = std::make_unique<DesktopNotifier>(
          DesktopNotifier::Actions::PauseOnly,
          [this](const NotificationRequest&) {
            NoteNotificationSkipped("no notification service answers on the session bus.");
          },
          [this](const NotificationRequest& r, const QString& action) {
            // Only the pause action is acted on, and only once onPauseAction is set.
            if (action == QLatin1String(DesktopNotifier::kPauseAction) && onPauseAction)
              onPauseAction(r.position, r.hostName);
          });
    }
    notifier_->Show(request);
  }, Qt::QueuedConnection);
}

void DaemonServices::WithdrawNotification(int position, std::string hostName) {
  QMetaObject::invokeMethod(this, [this, position, name = std::move(hostName)] {
    // Before the first notification there is no notifier, so there is nothing to withdraw.
    if (notifier_) notifier_->Withdraw(position, name);
  }, Qt::QueuedConnection);
}

}  // namespace kestrelon
