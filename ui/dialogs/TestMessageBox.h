#pragma once

#include <QString>

class QWidget;

namespace kestrelon {

// The sample box of a message alert's Test: closes itself after `seconds`
// (owned by the main window, like a real alert's box) or, with 0, waits for
// the user as a box of `owner`. An empty text gives the test's own text.
void ShowTestMessageBox(unsigned style, const QString& text, int seconds, QWidget* owner);

}  // namespace kestrelon
