#pragma once

#include <QString>

class QWidget;

namespace kestrelon {

// Opens the help viewer at a topic ("Kestrelon.htm" when empty), reusing the
// one viewer window. When the help cannot be found or shown, tells the user
// with "HTML Help error! Please contact your program vendor." and returns false.
bool ShowHelp(QWidget* parent = nullptr, const QString& topic = {});

}  // namespace kestrelon
