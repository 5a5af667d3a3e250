#pragma once

#include <QStringList>
#include <QUrl>

namespace kestrelon {

// Where the help pages are looked for: folders searched in order, a folder
// that begins with ":" being one compiled into the program.
class HelpFiles {
 public:
  static constexpr char kHomeTopic[] = "Kestrelon.htm";

  static QStringList SearchPath();
  static void SetSearchPath(QStringList folders);

  // The address of a topic ("page.htm" or "page.htm#part") in the first
  // folder that has the page; empty when none has it.
  static QUrl Locate(const QString& topic);
};

}  // namespace kestrelon
