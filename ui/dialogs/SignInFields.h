#pragma once

#include <QObject>
#include <QTimer>
#include <optional>
#include <string>

#include "model/HostRecord.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace kestrelon {

// "Sign in", "User name:" and "Password:" of the e-mail settings. The
// password goes to the desktop keyring under the mail account
// (smtp://USER@SERVER:PORT), never to the settings; the field tells whether
// one is stored there without showing it, and left empty keeps it.
class SignInFields : public QObject {
  Q_OBJECT

 public:
  struct Ids {
    int signIn, userName, password;
  };

  // Adds its three rows to grid from row on.
  SignInFields(const Ids& ids, QGridLayout* grid, int row, QObject* parent);

  void Load(const EmailSettings& settings);
  // Sign in and the user name (spaces trimmed at its ends) into settings;
  // false (message shown, field focused) when signing in lacks a user name.
  bool Read(EmailSettings* settings);
  // A typed password into the keyring under the account of settings; false
  // (the keyring's message shown, field focused) when the keyring refused.
  bool StoreTyped(const EmailSettings& settings);
  // What a Test signs in with: the typed password, else the stored one;
  // nothing (message shown, field focused) when there is none.
  std::optional<std::string> PasswordForTest(const EmailSettings& settings);
  // The server or port the account is made of now; the keyring is asked
  // again shortly after the last change.
  void ServerChanged(const QString& server, const QString& port);

  // Where a Test that failed to sign in leads the user.
  QLineEdit* UserNameField() const { return userName_; }
  QLineEdit* PasswordField() const { return password_; }

  static constexpr const char* kStoredText = QT_TR_NOOP("Stored in the keyring");

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void Edited();

 private:
  void EnableFields();
  std::optional<std::string> AccountShown() const;
  void LookUpStored();
  void ShowStored(bool stored);

  QCheckBox* signIn_;
  QLabel* userNameLabel_;
  QLineEdit* userName_;
  QLabel* passwordLabel_;
  QLineEdit* password_;
  QString server_;
  QString port_;
  QTimer lookUp_;
};

}  // namespace kestrelon
