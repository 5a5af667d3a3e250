#pragma once

#include <QWidget>

#include "model/HostRecord.h"
#include "ui/dialogs/AlertScheduleGroup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace kestrelon {

class NumberField;
class SpinButtons;

// How the message alert's box looks and closes, its schedule and its Test;
// shared by the Message Settings dialogs and the Message option page.
class MessagePanel : public QWidget {
  Q_OBJECT

 public:
  struct Ids {
    int icon, text, alwaysOnTop, closeAfter, closeManually, seconds, secondsSpin, secLabel,
        schedule, test;
  };
  struct Texts {
    QString iconLabel;
    QString alwaysOnTop;
    QString closeManually;
    AlertScheduleGroup::Labels schedule;
  };

  MessagePanel(const Ids& ids, const Texts& texts, QWidget* parent = nullptr);

  void Load(const MessageSettings& settings);
  // The seconds are checked whichever way the box closes.
  bool Save(MessageSettings* settings);
  void Test();

 signals:
  void Edited();

 private:
  void Notify();
  void UpdateEnabling();
  bool ReadTestSeconds(int* seconds);

  QComboBox* icon_;
  QPlainTextEdit* text_;
  QCheckBox* alwaysOnTop_;
  QRadioButton* closeAfter_;
  QRadioButton* closeManually_;
  NumberField* seconds_;
  SpinButtons* secondsSpin_;
  QLabel* secLabel_;
  AlertScheduleGroup* schedule_;
  QPushButton* test_;
  bool notify_ = true;  // off while the panel itself rewrites its controls
};

// The style bits of a message alert's box: icon, and topmost when asked.
unsigned MessageBoxStyle(int icon, bool alwaysOnTop);

}  // namespace kestrelon
