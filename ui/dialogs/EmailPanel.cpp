/*
 * Gathers the mail alert's server, port, security, sign-in, addresses, subject, message, schedule
 * and Test. Load keeps the whole settings in loaded_, and ReadMail starts from that copy. So
 * fields the panel does not show, such as a fingerprint trusted in Test, are carried through to
 * Save. The port follows the security choice until the user types a port. Edits reach Edited
 * through Notify, which is silenced while the panel rewrites its own fields.
 */
#include "ui/dialogs/EmailPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <algorithm>

#include "ui/dialogs/DialogControls.h"
#include "ui/dialogs/EmailTest.h"

namespace kestrelon {
namespace {

// Longest texts taken: a server's name (RFC 1035), an address (RFC 5321's
// path without its brackets), several addresses, and a subject and message
// far beyond what an alert needs, so no mail line or command grows unbounded.
constexpr int kMaxServer = 255;
constexpr int kMaxSender = 254;
constexpr int kMaxRecipients = 1000;
constexpr int kMaxSubject = 500;
constexpr int kMaxMessage = 65536;

// The standard port of each security choice: SMTP, submission, submissions.
constexpr int kStandardPorts[] = {25, 587, 465};

// Returns the widget with its own type so a caller can keep it in a typed member.
template <class W>
W* AddRow(QGridLayout* grid, int row, const QString& label, W* widget) {
  AddCaptionedRow(grid, row, label, widget);
  return widget;
}

}  // namespace

EmailPanel::EmailPanel(const Ids& ids, const AlertScheduleGroup::Labels& schedule, QWidget* parent)
    : QWidget(parent) {
  auto* configuration = new QGroupBox(tr("Configuration"), this);
  auto* grid = new QGridLayout(configuration);
  int row = 0;
  server_ = AddRow(grid, row++, tr("&Server:"), Named(new QLineEdit, ids.server));
  port_ = AddRow(grid, row++, tr("&Port:"), new NumberField(ids.port, 1, 65535));
  security_ = AddRow(grid, row++, tr("Se&curity:"), Named(new QComboBox, ids.security));
  security_->addItems({tr("None"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
  // The sign-in fields take three grid rows starting at row, hence the += 3 that follows.
  signIn_ = new SignInFields(ids.signIn, grid, row, this);
  row += 3;
  sender_ = AddRow(grid, row++, tr("S&ender:"), Named(new QLineEdit, ids.sender));
  recipient_ =
      AddRow(grid, row++, tr("&Recipient:"), Named(new QLineEdit, ids.recipient));
  subject_ = AddRow(grid, row++, tr("S&ubject:"), Named(new QLineEdit, ids.subject));
  message_ =
      AddRow(grid, row++, tr("&Message:"), Named(new QPlainTextEdit, ids.message));
  message_->setTabChangesFocus(true);
  // setMaxLength counts UTF-16 units, not characters.
  server_->setMaxLength(kMaxServer);
  sender_->setMaxLength(kMaxSender);
  recipient_->setMaxLength(kMaxRecipients);
  subject_->setMaxLength(kMaxSubject);
  LimitLength(message_, kMaxMessage);

  schedule_ = new AlertScheduleGroup(ids.schedule, schedule, this);
  test_ = Named(new QPushButton(tr("&Test")), ids.test);

  StackAlertPanel(this, configuration, schedule_, test_);

  connect(test_, &QPushButton::clicked, this, &EmailPanel::Test);
  for (QLineEdit* field : {server_, static_cast<QLineEdit*>(port_), sender_, recipient_, subject_})
    connect(field, &QLineEdit::textChanged, this, &EmailPanel::Notify);
  connect(message_, &QPlainTextEdit::textChanged, this, &EmailPanel::Notify);
  // textEdited fires only for the user's edits, so a port set by SetNumber is not counted as
  // typed.
  connect(port_, &QLineEdit::textEdited, this, [this] { portTyped_ = true; });
  // The sign-in fields are told of every change to the server or the port.
  for (QLineEdit* field : {server_, static_cast<QLineEdit*>(port_)})
    connect(field, &QLineEdit::textChanged, this,
            [this] { signIn_->ServerChanged(server_->text(), port_->text()); });
  connect(signIn_, &SignInFields::Edited, this, &EmailPanel::Notify);
  // activated fires only when the user picks an entry, so Load's setCurrentIndex does not rewrite
  // the port. currentIndexChanged reports both kinds of change as an edit.
  connect(security_, &QComboBox::activated, this, &EmailPanel::SecurityChosen);
  connect(security_, &QComboBox::currentIndexChanged, this, &EmailPanel::Notify);
  connect(schedule_, &AlertScheduleGroup::Edited, this, &EmailPanel::Notify);
}

void EmailPanel::Load(const EmailSettings& settings) {
  QScopedValueRollback quiet(notify_, false);
  loaded_ = settings;
  server_->setText(QString::fromStdString(settings.server));
  port_->SetNumber(settings.serverPort);
  // An unknown value shows the nearest end of the list; for example, 7 shows SSL/TLS.
  const int security = std::clamp(settings.security, 0, 2);
  security_->setCurrentIndex(security);
  // Example: STARTTLS on 587 counts as not typed, so picking SSL/TLS later sets 465. On 2525 it
  // counts as typed, and the port is kept.
  portTyped_ = settings.serverPort != kStandardPorts[security];
  signIn_->Load(settings);
  sender_->setText(QString::fromStdString(settings.sender));
  recipient_->setText(QString::fromStdString(settings.recipient));
  LoadContent(settings);
}

void EmailPanel::LoadContent(const EmailSettings& settings) {
  subject_->setText(QString::fromStdString(settings.subject));
  message_->setPlainText(QString::fromStdString(settings.message));
  schedule_->Set(settings.emailSchedule);
}

// Checks in this order: addresses, port, then sign-in. The sign-in read runs quietly, so rewriting
// its fields raises no Edited. The text fields are copied only after all three checks pass.
bool EmailPanel::ReadMail(EmailSettings* into, bool addressesRequired) {
  if (!ValidateAddresses(addressesRequired)) return false;
  EmailSettings read = loaded_;
  if (!port_->Read(&read.serverPort)) return false;
  read.security = security_->currentIndex();
  {
    QScopedValueRollback quiet(notify_, false);
    if (!signIn_->Read(&read)) return false;
  }
  read.server = server_->text().toStdString();
  read.sender = sender_->text().toStdString();
  read.recipient = recipient_->text().toStdString();
  read.subject = subject_->text().toStdString();
  read.message = message_->toPlainText().toStdString();
  *into = read;
  return true;
}

// StoreTyped is reached only when the mail fields and the schedule have both been read.
bool EmailPanel::Save(EmailSettings* settings, bool addressesRequired) {
  EmailSettings read;
  if (!ReadMail(&read, addressesRequired) || !schedule_->Read(&read.emailSchedule) || !signIn_->StoreTyped(read))
    return false;
  *settings = read;
  return true;
}

// A certificate trusted in the Test stays with these settings.
void EmailPanel::Test() {
  EmailSettings read;
  if (!ReadMail(&read, true)) return;
  const std::optional<std::string> password = signIn_->PasswordForTest(read);
  if (!password) return;
  // An empty result leaves the settings as they are.
  const std::string trusted =
      RunEmailTest(read, *password,
                   {server_, sender_, recipient_, security_, signIn_->UserNameField(),
                    signIn_->PasswordField()});
  if (trusted.empty()) return;
  // Kept in loaded_, so the next ReadMail copies it into the settings Save returns. Notify reports
  // the change.
  loaded_.serverFingerprint = trusted;
  Notify();
}

void EmailPanel::SecurityChosen(int security) {
  // security is the index of the entry just picked.
  if (!portTyped_) port_->SetNumber(kStandardPorts[security]);
}

// Spaces are removed from the server, sender and recipient even when they are not required. Both
// Save and Test pass through here.
bool EmailPanel::ValidateAddresses(bool required) {
  {
    QScopedValueRollback quiet(notify_, false);
    for (QLineEdit* field : {server_, sender_, recipient_})
      CleanField(field, Cleanup::RemoveSpaces);
  }
  if (!required) return true;
  return RequireText(server_, tr("Unrecognized server data.")) &&
         RequireText(sender_, tr("Unrecognized sender data.")) &&
         RequireText(recipient_, tr("Unrecognized recipient data."));
}

void EmailPanel::Notify() {
  if (notify_) emit Edited();
}

}  // namespace kestrelon
