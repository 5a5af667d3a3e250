// "Sign in", "User name:" and "Password:" of the E-mail Settings dialogs; the
// password against a real keyring (gnome-keyring on a private bus).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "desktop/QtProfile.h"
#include "model/HostStore.h"
#include "tests/support/KeyringDaemon.h"
#include "tests/ui/dialogs/ScriptedSmtpServer.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/dialogs/AlertSettingsDialogs.h"

namespace kestrelon {
namespace {

using test::Control;
using test::ShownTexts;
using Texts = std::vector<std::string>;

// A dialog factory together with the numeric ids of its controls, so each test body runs unchanged
// against both dialogs.
struct Form {
  std::function<EmailSettingsDlg*()> make;
  int signIn, userName, password, port;
};

const Form kForms[] = {
    {[] { return new CMonitorAddEmailSettingsDlg; }, 1410, 1411, 1412, 1400},
    {[] { return new CMonitorEditEmailSettingsDlg; }, 1490, 1491, 1492, 1474},
};

// Settings with sign-in off, port 587 and STARTTLS: the starting values of every dialog here and
// the base of each expected Values().
EmailSettings Mail() {
  EmailSettings mail{"mail.example", "me@example.com", "you@example.com", "", "", {1, 3, 5}};
  mail.serverPort = 587;
  mail.security = SecurityStartTls;
  return mail;
}

// Finds the text of the label whose buddy is field; with no such label it returns an empty
// QString, which fails the comparisons below.
QString LabelOf(const QWidget* root, const QWidget* field) {
  for (const QLabel* label : root->findChildren<QLabel*>())
    if (label->buddy() == field) return label->text();
  return {};
}

TEST(SignInControls, EachFormHasItsIdsTextsAndAMaskedPassword) {
  ScopedMessageBoxAnswers answers;
  for (const Form& form : kForms) {
    std::unique_ptr<EmailSettingsDlg> dialog(form.make());
    dialog->SetValues(Mail());
    auto* signIn = Control<QCheckBox>(dialog.get(), form.signIn);
    auto* userName = Control<QLineEdit>(dialog.get(), form.userName);
    auto* password = Control<QLineEdit>(dialog.get(), form.password);
    // Stops before a null control is used; the streamed sign-in id tells which form failed.
    ASSERT_TRUE(signIn && userName && password) << form.signIn;
    EXPECT_EQ(signIn->text(), "Sign &in");
    EXPECT_EQ(LabelOf(dialog.get(), userName), "User &name:");
    EXPECT_EQ(LabelOf(dialog.get(), password), "Pass&word:");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(signIn->isChecked());
    EXPECT_FALSE(userName->isEnabled()) << "only while signing in";
    EXPECT_FALSE(password->isEnabled());

    signIn->setChecked(true);
    EXPECT_TRUE(userName->isEnabled());
    EXPECT_TRUE(password->isEnabled());
    // Blanks alone are refused: accept leaves the dialog open, shows one message and puts focus
    // back on the user name.
    userName->setText("   ");
    dialog->accept();
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(ShownTexts(), Texts{"Unrecognized user name data."});
    EXPECT_EQ(dialog->focusWidget(), userName);

    userName->clear();
    // Each ü is a single UTF-16 unit, so 100 inserts must leave exactly 80 and drop the other 20.
    for (int typed = 0; typed < 100; ++typed) userName->insert(QStringLiteral("ü"));
    EXPECT_EQ(userName->text(), QString(80, u'ü')) << "at most 80 characters";
    // Surrounding spaces are accepted and trimmed from the field when the dialog closes.
    userName->setText(" monitor@example.com ");
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(userName->text(), "monitor@example.com");
    EmailSettings expected = Mail();
    expected.signIn = 1;
    expected.userName = "monitor@example.com";
    EXPECT_EQ(dialog->Values(), expected);
  }
}

// A Test that cannot sign in says why and leads to the control to change.
TEST(SignInControls, TestThatCannotSignInFocusesTheControlAtFault) {
  // The EHLO reply is one script entry with CR LF inside, so both lines of the multi-line reply go
  // out as the answer to the single EHLO line.
  struct Case {
    std::string ehlo;
    std::vector<std::string> more;  // the replies after EHLO
    std::string message;
    int focused;
    Texts sent;  // after EHLO
  };
  // Refused credentials lead to the password field (1492); a server offering neither usable AUTH
  // method leads to control 1475, and then only QUIT follows EHLO.
  const Case cases[] = {
      {"250-hello\r\n250 AUTH PLAIN", {"535 5.7.8 no", "221 bye"},
       "The SMTP server refused the user name or password!", 1492,
       {"AUTH PLAIN AG9wcwBndWVzcw==", "QUIT"}},
      {"250-hello\r\n250 8BITMIME", {"221 bye"},
       "The SMTP server offers no sign-in method Kestrelon can use (AUTH PLAIN or AUTH LOGIN)!",
       1475, {"QUIT"}},
  };
  ScopedMessageBoxAnswers answers;
  for (const Case& c : cases) {
    // The greeting goes out on connect, and every later entry answers one received line, so the
    // script keeps pace with the client's commands.
    std::vector<std::string> script = {"220 ready", c.ehlo};
    script.insert(script.end(), c.more.begin(), c.more.end());
    test::ScriptedSmtpServer server(script);
    CMonitorEditEmailSettingsDlg dialog;
    EmailSettings mail = Mail();
    // A plain connection to the loopback server, which speaks no TLS.
    mail.server = "127.0.0.1";
    mail.security = SecurityNone;
    mail.signIn = 1;
    mail.userName = "ops";
    dialog.SetValues(mail);
    // The server's port is chosen by the system at bind, so it can only be entered once the server
    // exists.
    Control<QLineEdit>(&dialog, 1474)->setText(QString::number(server.Port()));
    Control<QLineEdit>(&dialog, 1492)->setText("guess");
    Control<QPushButton>(&dialog, 1151)->click();

    EXPECT_EQ(ShownTexts(), Texts{c.message});
    // Controls are named by their numeric id, so the object name shows which control holds focus.
    EXPECT_EQ(dialog.focusWidget()->objectName(), QString::number(c.focused)) << c.message;
    // Finish blocks until the script runs out or the client closes, then returns every line
    // received.
    Texts sent = server.Finish();
    ASSERT_FALSE(sent.empty());
    // The EHLO argument is not fixed, so only the verb is checked before that line is dropped from
    // the comparison.
    EXPECT_EQ(sent.front().substr(0, 5), "EHLO ");
    sent.erase(sent.begin());
    EXPECT_EQ(sent, c.sent);
  }
}

using SignInKeyring = test::KeyringTest;

// Waits, handling events, until the field shows that a password is stored.
bool ShowsStored(QLineEdit* password) {
  // Polls in 20 ms slices of event handling for up to 10 s; the answer comes from the final check,
  // so a timeout yields false.
  QElapsedTimer waited;
  waited.start();
  while (password->placeholderText() != "Stored in the keyring" && waited.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return password->placeholderText() == "Stored in the keyring";
}

TEST_F(SignInKeyring, OkPutsATypedPasswordInTheKeyringAndNowhereElse) {
  ScopedMessageBoxAnswers answers;
  // The keyring account joins scheme, user name, server and port; the port is part of it, as the
  // switch to 465 below shows.
  const std::string account = "smtp://monitor@example.com@mail.example:587";
  for (const Form& form : kForms) {
    std::unique_ptr<EmailSettingsDlg> dialog(form.make());
    dialog->SetValues(Mail());
    auto* password = Control<QLineEdit>(dialog.get(), form.password);
    Control<QCheckBox>(dialog.get(), form.signIn)->setChecked(true);
    Control<QLineEdit>(dialog.get(), form.userName)->setText("monitor@example.com");
    // Both forms store under the same account, so the edit form, which runs second, overwrites the
    // add form's text with one ending in 1490.
    password->setText("typed s3cret " + QString::number(form.signIn));
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << test::ShownTexts().size();
    EXPECT_EQ(test::StoredPassword(account), "typed s3cret " + std::to_string(form.signIn));

    // Kept in the store with the host: the user name, never the password.
    test::TempDir folder;
    QtProfile store(QString::fromStdString(folder.File("Kestrelon.conf")));
    HostRecord host;
    host.name = "gateway";
    host.emailAlert = 1;
    host.email = dialog->Values();
    WriteHostKeys(store, 1, host);
    store.Sync();
    const std::string conf = test::FileText(folder.File("Kestrelon.conf"));
    // Keys are percent-encoded in the file, so their spaces appear as %20.
    EXPECT_NE(conf.find("Host%201%20User%20Name=monitor@example.com"), std::string::npos) << conf;
    EXPECT_NE(conf.find("Host%201%20Sign%20In=1"), std::string::npos) << conf;
    EXPECT_EQ(conf.find("s3cret"), std::string::npos) << conf;
  }

  // Opened again: the field says a password is stored, shows none, and left
  // empty keeps it; another account has none, and the field says nothing.
  CMonitorEditEmailSettingsDlg again;
  EmailSettings signedIn = Mail();
  signedIn.signIn = 1;
  signedIn.userName = "monitor@example.com";
  again.SetValues(signedIn);
  again.show();
  auto* password = Control<QLineEdit>(&again, 1492);
  EXPECT_TRUE(ShowsStored(password));
  EXPECT_EQ(password->text(), "");
  auto* port = Control<QLineEdit>(&again, 1474);
  // Port 465 names another account, one with nothing stored, so the placeholder must clear.
  port->setText("465");
  QElapsedTimer waited;
  waited.start();
  while (!password->placeholderText().isEmpty() && waited.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(password->placeholderText(), "");
  port->setText("587");
  EXPECT_TRUE(ShowsStored(password));
  // Accepted with the field still empty, the edit form's stored password stays as it was.
  again.accept();
  ASSERT_EQ(again.result(), QDialog::Accepted);
  EXPECT_EQ(test::StoredPassword(account), "typed s3cret 1490");
}

using LockedKeyring = test::KeyringTest;

// A keyring that refuses is told through a message box, and the dialog stays
// open on the password.
TEST_F(LockedKeyring, KeepsTheDialogOpenAndSaysWhy) {
  ScopedMessageBoxAnswers answers;
  // Locks the login collection through the Secret Service on the session bus; the lock must
  // succeed or the rest proves nothing.
  ASSERT_EQ(test::RunTool({"dbus-send", "--session", "--print-reply",
                           "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                           "org.freedesktop.Secret.Service.Lock",
                           "array:objpath:/org/freedesktop/secrets/collection/login"})
                .status,
            0);
  CMonitorAddEmailSettingsDlg dialog;
  EmailSettings signedIn = Mail();
  signedIn.signIn = 1;
  signedIn.userName = "monitor";
  dialog.SetValues(signedIn);
  auto* password = Control<QLineEdit>(&dialog, 1412);
  password->setText("s3cret");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // Read straight from MessageBoxes instead of through ShownTexts, so the style can be checked
  // along with the text.
  const auto shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.substr(0, 59),
            "The keyring refused access, so the password was not stored!")
      << shown[0].text;
  // Masking with 0xF0 keeps only the bits compared against MB_ICONERROR, so the style's other bits
  // do not matter.
  EXPECT_EQ(shown[0].style & 0xF0, MB_ICONERROR);
  EXPECT_EQ(dialog.focusWidget(), password);
}

}  // namespace
}  // namespace kestrelon
