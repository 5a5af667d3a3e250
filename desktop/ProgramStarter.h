#pragma once

#include <QStringList>
#include <optional>

#include "engine/FrameServices.h"

namespace kestrelon {

// The half of a file alert that needs no desktop: starting a program. The
// file is an existing executable or a bare name found on PATH; it runs with
// its parameters split the way a shell splits words (no shell runs), in the
// start-in folder.
class ProgramStarter {
 public:
  // Whether it started; nothing when the file names no program (a document,
  // which only a desktop can open).
  static std::optional<bool> Start(const FileRequest& request);

  // The words a POSIX shell would make of text: blanks separate, quotes and
  // backslashes group and escape; nothing is expanded or run.
  static QStringList SplitParameters(const QString& text);
};

}  // namespace kestrelon
