// The e-mail Test against a real mail server speaking TLS.
#include <gtest/gtest.h>

#include <QPushButton>

#include "desktop/MessageBoxes.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"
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

}  // namespace
}  // namespace kestrelon
