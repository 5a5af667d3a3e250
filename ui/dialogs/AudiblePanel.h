#pragma once

#include <QWidget>

#include "model/HostRecord.h"
#include "ui/dialogs/AlertScheduleGroup.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kestrelon {

// What the audible alert plays, its schedule and its Test; shared by the
// Audible Settings dialogs and the Audible option page.
class AudiblePanel : public QWidget {
  Q_OBJECT

 public:
  struct Ids {
    int systemSound, wavSound, wavFile, browse, repeat, schedule, test;
  };
  struct Texts {
    QString repeat;
    AlertScheduleGroup::Labels schedule;
  };

  AudiblePanel(const Ids& ids, const Texts& texts, QWidget* parent = nullptr);
  // A looping test sound does not outlive the window that started it.
  ~AudiblePanel() override;

  void Load(const AudibleSettings& settings);
  // Cleans and checks the WAV path when a WAV file is chosen, then reads
  // everything; false leaves the window open with the focus on the culprit.
  bool Save(AudibleSettings* settings);
  void Test();

 signals:
  void Edited();

 private:
  bool CleanWavPath();
  void Notify();
  void UpdateEnabling();
  void Browse();
  void StopLoopingSound();

  QRadioButton* systemSound_;
  QRadioButton* wavSound_;
  QLineEdit* wavFile_;
  QPushButton* browse_;
  QCheckBox* repeat_;
  AlertScheduleGroup* schedule_;
  QPushButton* test_;
  bool looping_ = false;
  bool notify_ = true;  // off while the panel itself rewrites its controls
};

}  // namespace kestrelon
