/*
 * Adds a sign-in check box and user-name and password rows to a caller's grid. The password
 * field's placeholder shows whether the keyring already holds a password for the account the
 * fields describe. Toggling sign-in, typing a user name, ServerChanged or the password field being
 * shown restarts a 300 ms single-shot timer, so a burst of input gives one LookUpStored. Read
 * checks and copies the sign-in fields, StoreTyped writes a typed password to the keyring, and
 * PasswordForTest returns the typed or the stored one.
 */
#include "ui/dialogs/SignInFields.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include "desktop/Keyring.h"
#include "desktop/MessageBoxes.h"
#include "engine/SmtpPasswords.h"
#include "ui/dialogs/DialogControls.h"

namespace kestrelon {
namespace {

// The keyring is asked once the user has stopped typing for this long.
constexpr int kLookUpDelayMs = 300;

std::string AccountOf(const EmailSettings& settings) {
  return SmtpAccount(settings.userName, settings.server,
                     static_cast<std::uint16_t>(settings.serverPort));
}

// Shows the problem over the field's window and puts the focus back on the field.
void Refuse(QLineEdit* field, const std::string& problem) {
  MessageBoxes::Error(QString::fromStdString(problem), field->window());
  field->setFocus(Qt::OtherFocusReason);
}

}  // namespace

SignInFields::SignInFields(const Ids& ids, QGridLayout* grid, int row, QObject* parent)
    : QObject(parent),
      signIn_(Named(new QCheckBox(tr("Sign &in")), ids.signIn)),
      userName_(Named(new QLineEdit, ids.userName)),
      password_(Named(new QLineEdit, ids.password)) {
  grid->addWidget(signIn_, row, 1);
  userNameLabel_ = AddCaptionedRow(grid, row + 1, tr("User &name:"), userName_);
  passwordLabel_ = AddCaptionedRow(grid, row + 2, tr("Pass&word:"), password_);
  LimitCharacters(userName_, static_cast<int>(kText80));
  password_->setEchoMode(QLineEdit::Password);

  lookUp_.setSingleShot(true);
  lookUp_.setInterval(kLookUpDelayMs);
  connect(&lookUp_, &QTimer::timeout, this, &SignInFields::LookUpStored);
  password_->installEventFilter(this);
  connect(signIn_, &QCheckBox::toggled, this, [this] {
    EnableFields();
    lookUp_.start();
    emit Edited();
  });
  connect(userName_, &QLineEdit::textChanged, this, [this] {
    lookUp_.start();
    emit Edited();
  });
  // Only Edited: the account does not depend on the password, so no lookup is needed.
  connect(password_, &QLineEdit::textChanged, this, &SignInFields::Edited);
}

void SignInFields::Load(const EmailSettings& settings) {
  // Only the value 1 checks the box. The field holds only a password typed since, never the stored
  // one.
  signIn_->setChecked(settings.signIn == 1);
  userName_->setText(QString::fromStdString(settings.userName));
  password_->clear();
  EnableFields();
}

bool SignInFields::Read(EmailSettings* settings) {
  const QString user = CleanField(userName_, Cleanup::TrimSpaces);
  // A user name is required only while signing in, but it is saved either way.
  if (signIn_->isChecked() &&
      !RequireText(userName_, tr("Unrecognized user name data.")))
    return false;
  settings->signIn = signIn_->isChecked() ? 1 : 0;
  settings->userName = user.toStdString();
  return true;
}

bool SignInFields::StoreTyped(const EmailSettings& settings) {
  // Nothing to store, which counts as success, when not signing in or when nothing was typed.
  if (settings.signIn != 1 || password_->text().isEmpty()) return true;
  const std::string problem =
      Keyring::Shared().StoreNow(AccountOf(settings), password_->text().toStdString());
  // On failure the message is shown and the typed password stays for another try.
  if (!problem.empty()) return Refuse(password_, problem), false;
  password_->clear();
  ShowStored(true);
  return true;
}

std::optional<std::string> SignInFields::PasswordForTest(const EmailSettings& settings) {
  // An empty string means no password is needed; nullopt means one was needed and none was found,
  // after the message.
  if (settings.signIn != 1) return std::string();
  if (!password_->text().isEmpty()) return password_->text().toStdString();
  PasswordAnswer stored = Keyring::Shared().FindNow(AccountOf(settings));
  if (!stored.password) Refuse(password_, stored.problem);
  return std::move(stored.password);
}

void SignInFields::ServerChanged(const QString& server, const QString& port) {
  server_ = RemoveSpaces(server);
  port_ = port;
  lookUp_.start();
}

void SignInFields::EnableFields() {
  const bool on = signIn_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(userNameLabel_), static_cast<QWidget*>(userName_),
                     static_cast<QWidget*>(passwordLabel_), static_cast<QWidget*>(password_)})
    w->setEnabled(on);
}

std::optional<std::string> SignInFields::AccountShown() const {
  bool ok = false;
  // The account needs sign-in on, a user name, a server and a port from 1 to 65535: "587" passes,
  // while "0", "70000" or "abc" give nullopt.
  const int port = port_.toInt(&ok);
  const QString user = TrimSpaces(userName_->text());
  if (!signIn_->isChecked() || user.isEmpty() || server_.isEmpty() || !ok || port < 1 ||
      port > 65535)
    return std::nullopt;
  return SmtpAccount(user.toStdString(), server_.toStdString(), static_cast<std::uint16_t>(port));
}

// The keyring is asked only for fields on the screen: asking may make it
// prompt the user to unlock it.
bool SignInFields::eventFilter(QObject* watched, QEvent* event) {
  if (watched == password_ && event->type() == QEvent::Show) lookUp_.start();
  // Returning false lets the event go on to the field.
  return false;
}

void SignInFields::LookUpStored() {
  if (!password_->isVisible()) return;
  const std::optional<std::string> account = AccountShown();
  password_->setToolTip(account
                            ? tr("Kept in the desktop keyring as %1, for every host "
                                             "that signs in to that account.")
                                  .arg(QString::fromStdString(*account))
                            : QString());
  // Without a complete account the placeholder is cleared.
  if (!account) return ShowStored(false);
  // The keyring answers on this thread; the fields may be gone by then, or
  // show another account.
  Keyring::Shared().Find(*account,
                         [self = QPointer(this), asked = *account](PasswordAnswer answer) {
                           // asked holds the account that was looked up; the answer is shown only
                           // if the object still exists and still shows that account.
                           if (self && self->AccountShown() == asked)
                             self->ShowStored(answer.password.has_value());
                         });
}

void SignInFields::ShowStored(bool stored) {
  password_->setPlaceholderText(stored ? tr(kStoredText) : QString());
}

}  // namespace kestrelon
