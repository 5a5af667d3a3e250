/*
 * Builds message boxes from Windows-style style bits and runs them modally, non-modally through
 * the event loop, or as timed boxes when a timeout is set. Every path first asks a process-wide
 * test hook, which records the request and answers it either through an answerer function or from
 * a queue of button ids, falling back to the request's default button. ScopedMessageBoxAnswers
 * switches the hook on and off, and the mutex lets any thread use it.
 */
#include "desktop/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <deque>
#include <mutex>

#include "desktop/TimedMessageBox.h"

namespace kestrelon {
namespace {

struct Hook {
  std::mutex mutex;
  bool active = false;
  MessageBoxes::Answerer answerer;
  std::deque<int> answers;
  std::vector<MessageBoxRequest> shown;
};

Hook& TheHook() {
  static Hook hook;
  return hook;
}

// Answers a request when the test hook is installed.
bool AnsweredByHook(const MessageBoxRequest& request, MessageBoxResult* result) {
  Hook& h = TheHook();
  std::unique_lock lock(h.mutex);
  if (!h.active) return false;
  h.shown.push_back(request);
  // An answerer, when set, takes precedence over the queued answers.
  if (h.answerer) {
    auto answerer = h.answerer;
    // The lock is released first, so an answerer may itself call PushAnswer or TakeShown without
    // locking the non-recursive mutex a second time.
    lock.unlock();
    *result = answerer(request);
    return true;
  }
  // Example: queue empty and defaultButton IDNO gives IDNO; stoppedByUser is set as if a person
  // had answered.
  result->button = h.answers.empty() ? request.defaultButton : h.answers.front();
  if (!h.answers.empty()) h.answers.pop_front();
  result->stoppedByUser = true;
  return true;
}

QMessageBox::Icon IconOf(unsigned style) {
  // The icon is chosen by bits 0xF0 of the style; any other value there shows no icon.
  switch (style & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int ButtonId(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    // Every button other than Yes, No and Cancel reports IDOK.
    default: return IDOK;
  }
}

}  // namespace

QMessageBox* MessageBoxes::Build(const MessageBoxRequest& r, QWidget* parent) {
  auto* box = new QMessageBox(IconOf(r.style),
                              r.caption.empty() ? QStringLiteral("Kestrelon")
                                                : QString::fromStdString(r.caption),
                              QString::fromStdString(r.text), QMessageBox::NoButton, parent);
  // The low four bits choose the buttons: only MB_YESNO gets Yes and No, and every other value
  // gets a single OK.
  if ((r.style & 0xF) == MB_YESNO) {
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
  } else {
    box->setStandardButtons(QMessageBox::Ok);
  }
  if (r.style & MB_TOPMOST) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  return box;
}

int MessageBoxes::ResultOf(const QMessageBox& box) {
  return ButtonId(box.standardButton(box.clickedButton()));
}

MessageBoxResult MessageBoxes::ShowForResult(const MessageBoxRequest& request, QWidget* parent) {
  MessageBoxResult hooked;
  if (AnsweredByHook(request, &hooked)) return hooked;
  // A positive timeout hands the whole request to the timed box.
  if (request.timeoutMs > 0) return RunTimedMessageBox(request, parent);
  QMessageBox* box = Build(request, parent);
  // Modal to its own window only, so alert boxes elsewhere stay answerable.
  if (parent) box->setWindowModality(Qt::WindowModal);
  // With standard buttons, exec returns the clicked StandardButton, which maps to an ID value.
  const int result = ButtonId(static_cast<QMessageBox::StandardButton>(box->exec()));
  // The box is deleted here because nothing else frees it once exec has returned.
  delete box;
  return {result, true};
}

int MessageBoxes::Show(const MessageBoxRequest& request, QWidget* parent) {
  return ShowForResult(request, parent).button;
}

int MessageBoxes::Error(const QString& text, QWidget* parent) {
  MessageBoxRequest request;
  request.text = text.toStdString();
  request.style = MB_OK | MB_ICONERROR;
  return Show(request, parent);
}

int MessageBoxes::Information(const QString& text, QWidget* parent) {
  MessageBoxRequest request;
  request.text = text.toStdString();
  request.style = MB_OK | MB_ICONINFORMATION;
  return Show(request, parent);
}

void MessageBoxes::ShowAsync(MessageBoxRequest request,
                             std::function<void(MessageBoxResult)> done) {
  // Queued to the application object, so the box is built on that object's thread whatever thread
  // calls this; the call returns at once.
  QMetaObject::invokeMethod(qApp, [request = std::move(request), done = std::move(done)] {
    MessageBoxResult hooked;
    if (AnsweredByHook(request, &hooked)) {
      if (done) done(hooked);
      return;
    }
    if (request.timeoutMs > 0) {
      OpenTimedMessageBox(request, nullptr, done);
      return;
    }
    QMessageBox* box = Build(request, nullptr);
    // The box frees itself once closed, since no caller keeps it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Non-modal, so other windows stay usable while it is open.
    box->setModal(false);
    QObject::connect(box, &QMessageBox::finished, box, [box, done](int) {
      // done is optional; with none set, the answer is dropped.
      if (done) done({ResultOf(*box), true});
    });
    box->show();
  }, Qt::QueuedConnection);
}

void MessageBoxes::SetAnswerer(Answerer answerer) {
  std::lock_guard lock(TheHook().mutex);
  TheHook().answerer = std::move(answerer);
}

void MessageBoxes::PushAnswer(int button) {
  std::lock_guard lock(TheHook().mutex);
  TheHook().answers.push_back(button);
}

std::vector<MessageBoxRequest> MessageBoxes::TakeShown() {
  std::lock_guard lock(TheHook().mutex);
  return std::exchange(TheHook().shown, {});
}

// Starting a scope clears the queue, the records and the answerer, so tests do not see each
// other's leftovers.
ScopedMessageBoxAnswers::ScopedMessageBoxAnswers() {
  std::lock_guard lock(TheHook().mutex);
  TheHook().active = true;
  TheHook().answers.clear();
  TheHook().shown.clear();
  TheHook().answerer = nullptr;
}

ScopedMessageBoxAnswers::~ScopedMessageBoxAnswers() {
  std::lock_guard lock(TheHook().mutex);
  // Records of shown requests are kept, so TakeShown can still collect them after the scope ends.
  TheHook().active = false;
  TheHook().answerer = nullptr;
}

}  // namespace kestrelon
