#pragma once

#include <QWidget>

#include "model/HostRecord.h"
#include "ui/dialogs/AlertScheduleGroup.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrelon {

// Where the e-mail alert goes, what it says, its schedule and its Test;
// shared by the E-mail Settings dialogs and the E-mail option page.
class EmailPanel : public QWidget {
  Q_OBJECT

 public:
  struct Ids {
    int server, sender, recipient, subject, message, schedule, test;
  };

  EmailPanel(const Ids& ids, const AlertScheduleGroup::Labels& schedule, QWidget* parent = nullptr);

  void Load(const EmailSettings& settings);
  bool Save(EmailSettings* settings);
  // Subject, message and schedule as given; server, sender and recipient stay.
  void LoadContent(const EmailSettings& settings);
  void Test();

 signals:
  void Edited();

 private:
  // Spaces removed from server, sender and recipient (written back), then
  // each in turn must not be empty.
  bool ValidateAddresses();
  void Notify();

  QLineEdit* server_;
  QLineEdit* sender_;
  QLineEdit* recipient_;
  QLineEdit* subject_;
  QPlainTextEdit* message_;
  AlertScheduleGroup* schedule_;
  QPushButton* test_;
  bool notify_ = true;  // off while the panel itself rewrites its controls
};

}  // namespace kestrelon
