#pragma once

#include <QString>

class QWidget;

namespace kestrelon {

// The sample box of a message alert's Test, modal to `owner` only: closes
// itself after `seconds` or, with 0, waits for the user. An empty text gives
// the test's own text.
void ShowTestMessageBox(unsigned style, const QString& text, int seconds, QWidget* owner);

}  // namespace kestrelon
