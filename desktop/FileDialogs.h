#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace kestrelon {

// Every open-file dialog of the program goes through here, so that tests
// answer it instead of a person.
class FileDialogs {
 public:
  enum class Existing { Required, NotRequired };
  // The full path of the chosen file, or an empty text when cancelled.
  // filter: Qt's form, e.g. "WAV Files (*.wav);;All Files (*)". With
  // NotRequired a typed name that names no file is taken as it is.
  static QString GetOpenFileName(QWidget* parent, const QString& filter,
                                 Existing existing = Existing::Required);
  // The path to write, or an empty text when cancelled; suggested: the
  // file name offered first.
  static QString GetSaveFileName(QWidget* parent, const QString& filter,
                                 const QString& suggested);

  // --- test hook: while set, no dialog appears; each request's filter is
  // recorded and answered by the queued answers (then "", a cancel), open
  // and save dialogs alike.
  struct Hook {
    Hook();
    ~Hook();
  };
  static void PushAnswer(const QString& path);
  static std::vector<QString> TakeFilters();
};

}  // namespace kestrelon
