#pragma once

#include <QWidget>

#include "model/HostRecord.h"
#include "ui/dialogs/AlertScheduleGroup.h"
#include "ui/dialogs/SignInFields.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrelon {

class NumberField;

// Where the e-mail alert goes, what it says, its schedule and its Test;
// shared by the E-mail Settings dialogs and the E-mail option page.
class EmailPanel : public QWidget {
  Q_OBJECT

 public:
  struct Ids {
    int server, sender, recipient, subject, message, schedule, test;
    int port, security;  // the controls added after the first version
    SignInFields::Ids signIn;
  };

  EmailPanel(const Ids& ids, const AlertScheduleGroup::Labels& schedule, QWidget* parent = nullptr);

  void Load(const EmailSettings& settings);
  // Checks and reads the controls; a typed password goes to the keyring.
  // Server, sender and recipient may stay empty while no alert uses them.
  bool Save(EmailSettings* settings, bool addressesRequired = true);
  // Subject, message and schedule as given; the server and its addresses stay.
  void LoadContent(const EmailSettings& settings);
  void Test();

 signals:
  void Edited();

 private:
  // Spaces removed from server, sender and recipient (written back), then,
  // where required, each in turn must not be empty.
  bool ValidateAddresses(bool required);
  // Everything but the schedule, checked, over what was loaded.
  bool ReadMail(EmailSettings* into, bool addressesRequired);
  // A choice of security moves the port to its standard one, unless the
  // user typed a port.
  void SecurityChosen(int security);
  void Notify();

  QLineEdit* server_;
  NumberField* port_;
  QComboBox* security_;
  SignInFields* signIn_;
  QLineEdit* sender_;
  QLineEdit* recipient_;
  QLineEdit* subject_;
  QPlainTextEdit* message_;
  AlertScheduleGroup* schedule_;
  QPushButton* test_;
  bool notify_ = true;  // off while the panel itself rewrites its controls
  EmailSettings loaded_;  // what the panel has no control for passes through
  bool portTyped_ = false;
};

}  // namespace kestrelon
