/*
 * Drives timed message boxes with an injected clock. The fixture installs a clock that returns
 * now_, and Advance moves now_ forward and calls TickTimedMessageBoxes, so countdown steps and
 * timeouts happen exactly when a test asks instead of in real seconds. Boxes are found among the
 * visible top-level widgets by their caption. The tests cover the countdown text, a result given
 * by the timer versus one given by a click, separate schedules for two boxes, requests routed
 * through MessageBoxes::ShowAsync and through an engine coroutine on an asio thread, the blocking
 * ShowTimedMessageBox in real time, scripted answers, and the countdown formatter.
 */
#include "desktop/TimedMessageBox.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <optional>

#include "engine/AsyncUi.h"
#include "desktop/MessageBoxes.h"

namespace kestrelon {
namespace {

using namespace std::chrono_literals;

// The %d is filled with the remaining whole seconds and the result is appended to the box text, as
// Counting shows.
const std::string kCountdown = "\n\nThis message box will be closed in %d seconds...";

// Only visible boxes count, so a box that has closed but not yet been deleted is no longer found.
QMessageBox* OpenBox(const QString& caption) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box && box->isVisible() && box->windowTitle() == caption) return box;
  }
  return nullptr;
}

// The boxes count with a clock the test moves on.
class TimedMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures this, so every box reads the fixture's now_ instead of the real steady
    // clock.
    SetTimedMessageBoxClock([this] { return now_; });
  }
  void TearDown() override {
    // Clears the test clock before the fixture is destroyed, so no later box reads a now_ that no
    // longer exists.
    SetTimedMessageBoxClock({});
    QApplication::processEvents();  // the closed boxes delete themselves
  }
  void Advance(std::chrono::milliseconds by) {
    now_ += by;
    // Ticking right after the move makes the boxes react to the new time without any real timer
    // firing.
    TickTimedMessageBoxes();
  }
  static MessageBoxRequest Request(const std::string& caption, unsigned timeoutMs,
                                   unsigned style = MB_OK | MB_ICONWARNING,
                                   int defaultButton = IDOK) {
    MessageBoxRequest request;
    request.text = "Host down";
    request.caption = caption;
    request.style = style;
    request.timeoutMs = timeoutMs;
    request.defaultButton = defaultButton;
    request.countdownFormat = kCountdown;
    return request;
  }

  // Starts at the clock's epoch; only the distances moved by Advance matter.
  std::chrono::steady_clock::time_point now_{};
};

// For a 5000 ms timeout the box opens with 5. Each second moved makes it 4, 3, 2 and 1, and at
// 5000 ms the box closes.
QString Counting(int seconds) {
  return QString("Host down\n\nThis message box will be closed in %1 seconds...").arg(seconds);
}

TEST_F(TimedMessageBoxTest, CountsDownAndPressesOk) {
  std::optional<MessageBoxResult> result;
  OpenTimedMessageBox(Request("Alert", 5000), nullptr, [&](MessageBoxResult r) { result = r; });
  QMessageBox* box = OpenBox("Alert");
  ASSERT_NE(box, nullptr);
  // Not modal, so opening it does not block the test or the rest of the interface.
  EXPECT_FALSE(box->isModal());
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->text(), Counting(5));
  for (int seconds : {4, 3, 2, 1}) {
    Advance(1000ms);
    EXPECT_EQ(box->text(), Counting(seconds));
  }
  // Four seconds of five have passed, so no result has been given yet.
  EXPECT_FALSE(result);
  Advance(1000ms);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->button, IDOK);
  EXPECT_FALSE(result->stoppedByUser);
  // Lets the closed box finish closing before it is looked for again.
  QApplication::processEvents();
  EXPECT_EQ(OpenBox("Alert"), nullptr);
}

TEST_F(TimedMessageBoxTest, ResultByWhoeverCloses) {
  struct Case {
    unsigned style;
    int defaultButton;
    QMessageBox::StandardButton clicked;  // NoButton: the timer closes it
    MessageBoxResult expected;
  };
  // When the timer closes a box, the result is the default button with stoppedByUser false. A
  // click gives the clicked button with stoppedByUser true, even when the default was IDNO.
  const Case cases[] = {
      {MB_OK, IDOK, QMessageBox::NoButton, {IDOK, false}},
      {MB_OK, IDOK, QMessageBox::Ok, {IDOK, true}},
      {MB_YESNO, IDNO, QMessageBox::NoButton, {IDNO, false}},
      {MB_YESNO, IDNO, QMessageBox::Yes, {IDYES, true}},
  };
  for (const Case& c : cases) {
    std::optional<MessageBoxResult> result;
    OpenTimedMessageBox(Request("Case", 3000, c.style, c.defaultButton), nullptr,
                        [&](MessageBoxResult r) { result = r; });
    QMessageBox* box = OpenBox("Case");
    ASSERT_NE(box, nullptr);
    Advance(1000ms);
    if (c.clicked != QMessageBox::NoButton) box->button(c.clicked)->click();
    else Advance(2000ms);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->button, c.expected.button);
    EXPECT_EQ(result->stoppedByUser, c.expected.stoppedByUser);
    // Every case uses the caption "Case", so the previous box must be gone or OpenBox could return
    // it.
    QApplication::processEvents();
  }
}

// First opens at 0 and Second at 1000 ms, each with 2000 ms. At 2000 ms only First has expired and
// Second shows 1. At 3000 ms Second closes too.
TEST_F(TimedMessageBoxTest, TwoBoxesKeepTheirOwnSchedules) {
  std::optional<MessageBoxResult> first, second;
  OpenTimedMessageBox(Request("First", 2000), nullptr, [&](MessageBoxResult r) { first = r; });
  Advance(1000ms);
  OpenTimedMessageBox(Request("Second", 2000), nullptr, [&](MessageBoxResult r) { second = r; });
  Advance(1000ms);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(OpenBox("Second")->text(), Counting(1));
  Advance(1000ms);
  EXPECT_TRUE(second);
}

TEST_F(TimedMessageBoxTest, WithoutCountdownTheTextStaysAndTheBoxStillCloses) {
  MessageBoxRequest request = Request("Quiet", 2000);
  // With no countdown format the text is left as given, but the box still closes at its timeout.
  request.countdownFormat.clear();
  std::optional<MessageBoxResult> result;
  OpenTimedMessageBox(request, nullptr, [&](MessageBoxResult r) { result = r; });
  Advance(1000ms);
  EXPECT_EQ(OpenBox("Quiet")->text(), "Host down");
  Advance(1000ms);
  EXPECT_TRUE(result);
}

TEST_F(TimedMessageBoxTest, AsyncRequestWithTimeoutCountsDown) {
  std::optional<MessageBoxResult> result;
  MessageBoxes::ShowAsync(Request("Queued", 1000), [&](MessageBoxResult r) { result = r; });
  // ShowAsync only queues the request, and the box opens once events are processed.
  QApplication::processEvents();
  QMessageBox* box = OpenBox("Queued");
  ASSERT_NE(box, nullptr);
  // With 1000 ms the box opens already showing 1.
  EXPECT_EQ(box->text(), Counting(1));
  Advance(1000ms);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->stoppedByUser);
}

// What a check asks of the user interface, as the main window passes it on.
class BoxesOnlyFrame : public FrameServices {
 public:
  void PostToDetails(int, int, int) override {}
  void SetTrayIcon(int) override {}
  void MessageBeep() override {}
  // The only member that does real work: it forwards to the same queued path the main window uses.
  void ShowMessageBox(MessageBoxRequest request,
                      std::function<void(MessageBoxResult)> done) override {
    MessageBoxes::ShowAsync(std::move(request), std::move(done));
  }
  void PlayWav(const std::string&, bool) override {}
  // Reports failure at once, so no caller is left waiting.
  void StartFile(FileRequest, std::function<void(bool)> done) override { done(false); }
  void ShowNotification(NotificationRequest) override {}
  void WithdrawNotification(int, std::string) override {}
};

// Pumps events for up to 10 s of real time. The final check counts a condition that became true on
// the last pass.
bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer waited;
  waited.start();
  while (!condition() && waited.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return condition();
}

TEST_F(TimedMessageBoxTest, CheckOnTheEngineThreadAwaitsItsAlertBox) {
  asio::io_context io;
  // Keeps io.run from returning while the coroutine is suspended and nothing else is queued.
  auto busy = asio::make_work_guard(io);
  std::thread engine([&] { io.run(); });
  BoxesOnlyFrame frame;
  std::atomic<bool> resumed{false};
  MessageBoxResult result;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        // The coroutine runs on the engine thread, while the box itself opens on this thread once
        // its events are pumped.
        result = co_await AwaitMessageBox(frame, io.get_executor(), Request("Alert", 2000));
        resumed = true;
      },
      asio::detached);
  ASSERT_TRUE(WaitFor([] { return OpenBox("Alert") != nullptr; }));
  EXPECT_FALSE(OpenBox("Alert")->isModal());
  Advance(1000ms);
  // One of two seconds has passed, so the coroutine is still suspended.
  EXPECT_FALSE(resumed);
  Advance(1000ms);
  // The result reaches the coroutine on the engine thread, so the test waits with events pumped
  // instead of checking once.
  EXPECT_TRUE(WaitFor([&] { return resumed.load(); }));
  // Dropping the guard lets io.run return, so the join can finish.
  busy.reset();
  engine.join();
  EXPECT_EQ(result.button, IDOK);
  EXPECT_FALSE(result.stoppedByUser);
}

TEST(TimedMessageBoxModalTest, ClosedByTheUser) {
  // A zero timer fires inside the modal box's own event loop after the box is shown, and clicks
  // its Ok.
  QTimer::singleShot(0, [] { OpenBox("Test")->button(QMessageBox::Ok)->click(); });
  bool stoppedByUser = false;
  // The 60000 ms timeout is long enough that only the click can close the box.
  const int button = ShowTimedMessageBox(MB_OK | MB_ICONINFORMATION, "Host down", "Test", 60000,
                                         IDOK, QString::fromStdString(kCountdown), nullptr,
                                         &stoppedByUser);
  EXPECT_EQ(button, IDOK);
  EXPECT_TRUE(stoppedByUser);
}

// Real seconds: the modal Test box and an alert box opened before it both
// close by their own timers; the alert's is not held by the modal loop.
TEST(TimedMessageBoxModalTest, AlertBoxClosesWhileAModalBoxWaits) {
  MessageBoxRequest alert;
  alert.caption = "Alert";
  alert.timeoutMs = 1000;
  alert.countdownFormat = kCountdown;
  std::optional<MessageBoxResult> alertResult;
  bool modalStillOpen = false;
  // Records whether the Test box is still open when the alert closes. True proves the alert's
  // timer ran inside the modal loop.
  OpenTimedMessageBox(alert, nullptr, [&](MessageBoxResult r) {
    alertResult = r;
    modalStillOpen = OpenBox("Test") != nullptr;
  });
  QElapsedTimer clock;
  clock.start();
  // Starts true, so only the call setting it to false lets the check below pass.
  bool stoppedByUser = true;
  const int button = ShowTimedMessageBox(MB_OK, "Host down", "Test", 2000, IDOK,
                                         QString::fromStdString(kCountdown), nullptr,
                                         &stoppedByUser);
  std::printf("modal box closed itself after %lld ms\n", static_cast<long long>(clock.elapsed()));
  EXPECT_EQ(button, IDOK);
  EXPECT_FALSE(stoppedByUser);
  ASSERT_TRUE(alertResult);
  EXPECT_FALSE(alertResult->stoppedByUser);
  EXPECT_TRUE(modalStillOpen);
}

TEST(TimedMessageBoxHookTest, TestsAnswerTimedBoxesToo) {
  // With scripted answers no box appears, but the recorded request still carries the timeout and
  // caption.
  ScopedMessageBoxAnswers answers;
  MessageBoxes::PushAnswer(IDOK);
  bool stoppedByUser = false;
  EXPECT_EQ(ShowTimedMessageBox(MB_OK, "Text", "Caption", 5000, IDOK, "%d", nullptr,
                                &stoppedByUser),
            IDOK);
  const auto shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].timeoutMs, 5000u);
  EXPECT_EQ(shown[0].caption, "Caption");
}

TEST(FormatCountdownTest, OnlyTheFirstNumberIsFilledIn) {
  EXPECT_EQ(FormatCountdown("closed in %d seconds...", 5), "closed in 5 seconds...");
  // Only the first %d takes the number; %% becomes %, and the later %d and %s stay as written.
  EXPECT_EQ(FormatCountdown("%d%% %d %s", 1), "1% %d %s");
  EXPECT_EQ(FormatCountdown("", 3), "");
}

}  // namespace
}  // namespace kestrelon
