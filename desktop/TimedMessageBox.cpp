/*
 * Shows message boxes that count down and press their default button when the time runs out.
 * ShowCountingDown builds a box through MessageBoxes, deletes it on close and attaches a TimedBox.
 * The TimedBox rewrites the text each second with the seconds left, clicks the default button at
 * the deadline, and reports the button and whether the user closed the box, once.
 * RunTimedMessageBox waits in a local event loop for that report, while OpenTimedMessageBox
 * returns at once. Tests replace the clock with SetTimedMessageBoxClock and drive ticks with
 * TickTimedMessageBoxes over the OpenBoxes list.
 */
#include "desktop/TimedMessageBox.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "desktop/MessageBoxes.h"

namespace kestrelon {
namespace {

using Clock = std::chrono::steady_clock;

TimedBoxClock& InjectedClock() {
  static TimedBoxClock clock;
  return clock;
}

// An empty injected clock means the real steady clock.
Clock::time_point Now() { return InjectedClock() ? InjectedClock()() : Clock::now(); }

QMessageBox::StandardButton StandardButtonOf(int id) {
  switch (id) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    // Any other id, IDOK included, maps to Ok; a box without that button falls back to its first
    // button in PressDefaultButton.
    default: return QMessageBox::Ok;
  }
}

class TimedBox;

// The boxes counting down now; they all live on the user-interface thread.
std::vector<TimedBox*>& OpenBoxes() {
  static std::vector<TimedBox*> boxes;
  return boxes;
}

// One box's countdown. It is a child of its box, so it goes when the box
// goes, whoever closes it.
class TimedBox : public QObject {
 public:
  TimedBox(QMessageBox* box, const MessageBoxRequest& request,
           std::function<void(MessageBoxResult)> done)
      : QObject(box),
        box_(box),
        message_(QString::fromStdString(request.text)),
        format_(QString::fromStdString(request.countdownFormat)),
        // The box closes once elapsed reaches the requested time less 1 ms.
        deadlineMs_(request.timeoutMs - 1),
        defaultButton_(request.defaultButton),
        done_(std::move(done)),
        start_(Now()) {
    // The first text truncates to whole seconds, so 3000 ms shows 3 and 2500 ms shows 2.
    box_->setText(TextWithCountdown(request.timeoutMs / 1000));
    // finished fires for a user click and for the timer's click alike; ResultOf reads which button
    // closed the box.
    connect(box_, &QMessageBox::finished, this, [this] { Finish(MessageBoxes::ResultOf(*box_)); });
    connect(&timer_, &QTimer::timeout, this, &TimedBox::OnTick);
    timer_.start(1000);
    OpenBoxes().push_back(this);
  }
  // Its box went without being answered (its owner closed).
  ~TimedBox() override { Finish(defaultButton_); }

  void OnTick() {
    // A late tick after the box closed, such as a test tick, does nothing.
    if (finished_) return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Now() - start_).count();
    if (elapsed >= deadlineMs_) {
      // Set before the click, since the click can close the box and run Finish, which reports this
      // flag as stoppedByUser false.
      stoppedByTimer_ = true;
      PressDefaultButton();
      return;
    }
    // Rounds up to whole seconds: with 3000 ms requested the deadline is 2999, so elapsed 1000
    // shows 2, elapsed 2000 shows 1, and at 2999 the box is pressed.
    const auto remaining = (deadlineMs_ - elapsed + 1000) / 1000;
    box_->setText(TextWithCountdown(static_cast<unsigned>(remaining)));
  }

 private:
  QString TextWithCountdown(unsigned seconds) const {
    return format_.isEmpty() ? message_ : message_ + FormatCountdown(format_, seconds);
  }

  // The default button, else the box's first one, is clicked as the user would.
  void PressDefaultButton() {
    QAbstractButton* button = box_->button(StandardButtonOf(defaultButton_));
    if (!button && !box_->buttons().isEmpty()) button = box_->buttons().first();
    if (button) button->click();
  }

  void Finish(int button) {
    // Reached through finished or through the destructor, and only the first call reports; the
    // destructor's call after an answered box does nothing.
    if (finished_) return;
    finished_ = true;
    timer_.stop();
    auto& boxes = OpenBoxes();
    // Leaving the list here keeps TickTimedMessageBoxes from ticking a box that is closing.
    boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
    if (done_) done_({button, !stoppedByTimer_});
  }

  QMessageBox* box_;
  QString message_;
  QString format_;
  long long deadlineMs_;
  int defaultButton_;
  std::function<void(MessageBoxResult)> done_;
  Clock::time_point start_;
  QTimer timer_;
  bool stoppedByTimer_ = false;
  bool finished_ = false;
};

QMessageBox* ShowCountingDown(const MessageBoxRequest& request, QWidget* owner,
                              Qt::WindowModality modality,
                              std::function<void(MessageBoxResult)> done) {
  QMessageBox* box = MessageBoxes::Build(request, owner);
  // The box deletes itself after closing, and its TimedBox child goes with it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(modality);
  new TimedBox(box, request, std::move(done));
  box->show();
  return box;
}

}  // namespace

QString FormatCountdown(const QString& format, unsigned seconds) {
  QString text;
  bool replaced = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    // Only the first %d becomes the seconds, %% becomes %, and any other or trailing % is copied,
    // so "(%d s, 100%%)" with 5 gives "(5 s, 100%)".
    if (format[i] == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u'%') {
        text += u'%';
        ++i;
        continue;
      }
      if (format[i + 1] == u'd' && !replaced) {
        text += QString::number(seconds);
        replaced = true;
        ++i;
        continue;
      }
    }
    text += format[i];
  }
  return text;
}

void OpenTimedMessageBox(const MessageBoxRequest& request, QWidget* owner,
                         std::function<void(MessageBoxResult)> done) {
  ShowCountingDown(request, owner, Qt::NonModal, std::move(done));
}

MessageBoxResult RunTimedMessageBox(const MessageBoxRequest& request, QWidget* owner) {
  MessageBoxResult result;
  bool finished = false;
  QEventLoop loop;
  // With an owner only its window chain is blocked; without one the whole application is.
  ShowCountingDown(request, owner, owner ? Qt::WindowModal : Qt::ApplicationModal,
                   [&](MessageBoxResult r) {
                     result = r;
                     finished = true;
                     loop.quit();
                   });
  // If done already ran, quit came before exec and the loop would never end, so it is skipped.
  if (!finished) loop.exec();
  return result;
}

int ShowTimedMessageBox(unsigned style, const QString& text, const QString& caption,
                        unsigned timeoutMs, int defaultButton, const QString& countdownFormat,
                        QWidget* owner, bool* stoppedByUser) {
  MessageBoxRequest request;
  request.style = style;
  request.text = text.toStdString();
  request.caption = caption.toStdString();
  request.timeoutMs = timeoutMs;
  request.defaultButton = defaultButton;
  request.countdownFormat = countdownFormat.toStdString();
  // Goes through MessageBoxes so the test hook can answer it; stoppedByUser is left alone when
  // null.
  const MessageBoxResult result = MessageBoxes::ShowForResult(request, owner);
  if (stoppedByUser) *stoppedByUser = result.stoppedByUser;
  return result.button;
}

void SetTimedMessageBoxClock(TimedBoxClock clock) { InjectedClock() = std::move(clock); }

void TickTimedMessageBoxes() {
  // A tick may close a box, which leaves the list.
  const std::vector<TimedBox*> boxes = OpenBoxes();
  for (TimedBox* box : boxes) {
    const auto& open = OpenBoxes();
    // A box closed by an earlier tick in this pass has left the live list, so only boxes still in
    // it are ticked.
    if (std::find(open.begin(), open.end(), box) != open.end()) box->OnTick();
  }
}

}  // namespace kestrelon
