#pragma once

#include <QObject>
#include <atomic>
#include <string>

#include "engine/FrameServices.h"

namespace kestrelon {

// Writes "kestrelond: text" as one line to standard error, from any thread.
void Diagnostic(const std::string& text);

// What the checks report through when there is no desktop: the program's
// error messages go to standard error; the sound and message-box alerts are
// skipped, each kind noted once; a file alert starts programs only, since
// opening a document needs a desktop.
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

 private:
  void NoteSoundSkipped();

  std::atomic<bool> soundNoted_{false};
  std::atomic<bool> messageNoted_{false};
};

}  // namespace kestrelon
