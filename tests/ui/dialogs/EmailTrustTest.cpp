// The e-mail Test against a real mail server speaking TLS, and signing in to
// it with a password from a real keyring.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "desktop/Keyring.h"
#include "desktop/MessageBoxes.h"
#include "engine/SmtpClient.h"
#include "engine/SmtpPasswords.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"
#include "tests/support/KeyringDaemon.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/dialogs/AlertSettingsDialogs.h"

namespace kestrelon {
namespace {

using test::Control;

// A server whose certificate signs itself: the Test offers to trust exactly
// that one, tries again with it, and the settings keep it.
TEST(EmailTrustTest, TestKeepsACertificateTheUserTrusts) {
  ScopedMessageBoxAnswers answers;
  test::TempDir dir;
  test::Certificates certificates(dir.Path());
  ASSERT_TRUE(certificates.Made());
  test::RealSmtpServer server(dir.Path(), 0,
                              {"--tls", certificates.Path("self.pem"), certificates.Path("self.key")});
  ASSERT_NE(server.Port(), 0) << server.Problem();
  EmailSettings given{"localhost", "me@example.com", "you@example.com", "", "", {1, 3, 5}};
  given.serverPort = server.Port();
  given.security = SecurityTls;
  CMonitorEditEmailSettingsDlg dialog;
  dialog.SetValues(given);
  MessageBoxes::PushAnswer(IDYES);
  Control<QPushButton>(&dialog, 1151)->click();
  const auto shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text.substr(0, shown[0].text.find('\n')),
            "The certificate of the SMTP server is not trusted!");
  EXPECT_NE(shown[0].text.find(certificates.Fingerprint("self")), std::string::npos);
  EXPECT_EQ(shown[0].style, MB_YESNO | MB_ICONWARNING);
  EXPECT_EQ(shown[1].text, "The test e-mail will appear in the inbox of the specified recipient.");
  EXPECT_EQ(server.WaitForMail(1).from, "me@example.com");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().serverFingerprint, certificates.Fingerprint("self"));
}

using SignInKeyring = test::KeyringTest;
using Texts = std::vector<std::string>;

// The Test signs in as the dialog says: with the typed password, else with
// the stored one; it stores nothing.
TEST_F(SignInKeyring, TestSignsInWithTheTypedPasswordElseTheStoredOne) {
  ScopedMessageBoxAnswers answers;
  test::Certificates certificates(folder_.Path());
  ASSERT_TRUE(certificates.Made());
  test::RealSmtpServer server(folder_.Path(), 0,
                              {"--starttls", certificates.Path("server.pem"),
                               certificates.Path("server.key"), "--auth", "tester:right one"});
  ASSERT_NE(server.Port(), 0) << server.Problem();
  const std::string account = SmtpAccount("tester", "127.0.0.1", server.Port());
  ASSERT_EQ(Keyring::Shared().StoreNow(account, "right one"), "");

  EmailSettings settings{"127.0.0.1", "me@example.com", "you@example.com", "", "", {1, 3, 5}};
  settings.serverPort = server.Port();
  settings.security = SecurityStartTls;
  settings.signIn = 1;
  settings.userName = "tester";
  CMonitorAddEmailSettingsDlg dialog;
  dialog.SetValues(settings);
  auto* password = Control<QLineEdit>(&dialog, 1412);
  password->setText("wrong one");
  Control<QPushButton>(&dialog, 1077)->click();
  const Texts refused = test::ShownTexts();
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.front(), kSmtpAuthRefused);

  password->clear();
  Control<QPushButton>(&dialog, 1077)->click();
  EXPECT_EQ(test::ShownTexts(),
            Texts{"The test e-mail will appear in the inbox of the specified recipient."});
  EXPECT_EQ(server.WaitForMail(1).from, "me@example.com");
  EXPECT_EQ(test::StoredPassword(account), "right one");
}

}  // namespace
}  // namespace kestrelon
