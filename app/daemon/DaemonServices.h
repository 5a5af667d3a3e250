#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "desktop/DesktopNotifier.h"
#include "engine/FrameServices.h"

namespace kestrelon {

// Writes "kestrelond: text" as one line to standard error, from any thread.
void Diagnostic(const std::string& text);

// What the checks report through when there is no desktop: the program's
// error messages go to standard error; the sound and message-box alerts are
// skipped, each kind noted once; a file alert starts programs only, since
// opening a document needs a desktop. Desktop notifications go to the
// session bus where there is one (their "Pause 1 hour" pauses the host), and
// are skipped with a note where there is none or no service answers.
class DaemonServices final : public QObject, public FrameServices {
  Q_OBJECT

 public:
  void PostToDetails(int, int, int) override {}
  void SetTrayIcon(int) override {}
  void MessageBeep() override;
  void ShowMessageBox(MessageBoxRequest request,
                      std::function<void(MessageBoxResult)> done) override;
  void PlayWav(const std::string& path, bool loop) override;
  void StartFile(FileRequest request, std::function<void(bool started)> done) override;
  void ShowNotification(NotificationRequest request) override;
  void WithdrawNotification(int position, std::string hostName) override;

  // What "Pause 1 hour" on a notification does: the host at position, while
  // it still has that name.
  std::function<void(int position, const std::string& name)> onPauseAction;

 private:
  void NoteSoundSkipped();
  void NoteNotificationSkipped(const char* why);

  std::atomic<bool> soundNoted_{false};
  std::atomic<bool> messageNoted_{false};
  bool notificationNoted_ = false;
  std::unique_ptr<DesktopNotifier> notifier_;  // made at the first notification
};

}  // namespace kestrelon
