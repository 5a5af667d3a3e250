#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "engine/FrameServices.h"

class QMessageBox;
class QWidget;

namespace kestrelon {

// Every message box of the program goes through here, so that tests answer
// boxes instead of a person and nothing hangs on a modal box.
class MessageBoxes {
 public:
  // Modal, on the user-interface thread; returns IDOK, IDYES, IDNO, ...
  static int Show(const MessageBoxRequest& request, QWidget* parent = nullptr);
  static int Error(const QString& text, QWidget* parent = nullptr);        // error icon, OK
  static int Information(const QString& text, QWidget* parent = nullptr);  // information icon, OK
  // Show, also telling whether the user or the timer closed a timed box.
  static MessageBoxResult ShowForResult(const MessageBoxRequest& request,
                                        QWidget* parent = nullptr);

  // The box a request describes, not shown yet, and the button that closed one.
  static QMessageBox* Build(const MessageBoxRequest& request, QWidget* parent);
  static int ResultOf(const QMessageBox& box);

  // From any thread: a non-modal box on the user-interface thread; done runs
  // there when it closes. A timed request counts down and closes itself.
  static void ShowAsync(MessageBoxRequest request, std::function<void(MessageBoxResult)> done);

  // --- test hook ---
  // While set, no box appears: each request is recorded and answered by
  // the answerer (or by the queued answers, then IDOK).
  using Answerer = std::function<MessageBoxResult(const MessageBoxRequest&)>;
  static void SetAnswerer(Answerer answerer);
  static void PushAnswer(int button);
  static std::vector<MessageBoxRequest> TakeShown();
};

// Installs the test hook for the life of the object.
class ScopedMessageBoxAnswers {
 public:
  ScopedMessageBoxAnswers();
  ~ScopedMessageBoxAnswers();
};

}  // namespace kestrelon
