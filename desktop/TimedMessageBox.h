#pragma once

#include <QString>
#include <chrono>
#include <functional>

#include "engine/FrameServices.h"

class QWidget;

namespace kestrelon {

// A message box that counts down below its text and presses its default
// button when the time is up. Modal for a Test button: returns the button
// and, through stoppedByUser, whether the user (true) or the timer (false)
// closed it. Goes through the MessageBoxes test hook like every box.
int ShowTimedMessageBox(unsigned style, const QString& text, const QString& caption,
                        unsigned timeoutMs, int defaultButton, const QString& countdownFormat,
                        QWidget* owner = nullptr, bool* stoppedByUser = nullptr);

// The two forms behind it, without the test hook; user-interface thread only.
// The modal one lets every other box go on counting and closing meanwhile.
MessageBoxResult RunTimedMessageBox(const MessageBoxRequest& request, QWidget* owner);
// Non-modal: returns at once; done runs on the user-interface thread.
void OpenTimedMessageBox(const MessageBoxRequest& request, QWidget* owner,
                         std::function<void(MessageBoxResult)> done);

// The countdown line: format with its first "%d" replaced by seconds ("%%"
// is a percent sign); nothing else in it is interpreted.
QString FormatCountdown(const QString& format, unsigned seconds);

// --- test hook: the clock the boxes count with, and a tick of every open
// box at once, so a countdown runs without waiting for real seconds.
using TimedBoxClock = std::function<std::chrono::steady_clock::time_point()>;
void SetTimedMessageBoxClock(TimedBoxClock clock);  // empty: the steady clock
void TickTimedMessageBoxes();

}  // namespace kestrelon
