#pragma once

#include <QWidget>

#include "model/HostRecord.h"
#include "ui/dialogs/AlertScheduleGroup.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kestrelon {

// What the file alert starts, how, its schedule and its Test; shared by the
// File Settings dialogs and the File option page.
class FilePanel : public QWidget {
  Q_OBJECT

 public:
  struct Ids {
    int file, browse, parameters, startIn, mode, schedule, test;
  };

  FilePanel(const Ids& ids, const AlertScheduleGroup::Labels& schedule, QWidget* parent = nullptr);

  void Load(const FileSettings& settings);
  // The file may stay empty while no alert starts it.
  bool Save(FileSettings* settings, bool fileRequired = true);
  // Mode and schedule as given; file, parameters and start-in stay.
  void LoadContent(const FileSettings& settings);
  void Test();

 signals:
  void Edited();

 private:
  // File, parameters and start-in trimmed (written back); where required,
  // the file must not be empty.
  bool ValidatePaths(bool fileRequired);
  void Browse();
  void Notify();

  QLineEdit* file_;
  QPushButton* browse_;
  QLineEdit* parameters_;
  QLineEdit* startIn_;
  QComboBox* mode_;
  AlertScheduleGroup* schedule_;
  QPushButton* test_;
  bool notify_ = true;  // off while the panel itself rewrites its controls
};

}  // namespace kestrelon
