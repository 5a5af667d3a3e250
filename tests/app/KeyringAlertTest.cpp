// An alert mail that signs in: the tray program's engine finds the password
// in the desktop keyring, where the command line put it, and a real mail
// server that takes no mail without that sign-in gets the alert.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/CMainFrame.h"
#include "desktop/MessageBoxes.h"
#include "desktop/QtProfile.h"
#include "engine/SmtpPasswords.h"
#include "model/HostStore.h"
#include "model/SettingsKeys.h"
#include "tests/engine/SmtpTestServers.h"
#include "tests/engine/TestCertificates.h"
#include "tests/support/KeyringDaemon.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"

namespace kestrelon {
namespace {

using KeyringAlert = test::KeyringTest;

// Loopback with a service nobody offers: every check fails, so every check alerts.
HostRecord FailingHost(const EmailSettings& email) {
  HostRecord h;
  h.name = "127.0.0.1";
  h.verify = 1;
  h.port = test::ClosedPort();
  h.interval = 10;
  h.timeout = 1;
  h.packetSize = 32;
  h.emailAlert = 1;
  h.email = email;
  return h;
}

// The answer is done() itself once the loop stops, so a result that arrives right at the deadline
// still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST_F(KeyringAlert, SignsInWithThePasswordTheCommandLineStored) {
  test::Certificates certificates(folder_.Path());
  ASSERT_TRUE(certificates.Made());
  // The server offers STARTTLS with the generated certificate and takes mail only after sign-in
  // with the user and password given here.
  test::RealSmtpServer server(folder_.Path(), 0,
                              {"--starttls", certificates.Path("server.pem"),
                               certificates.Path("server.key"), "--auth", "monitor:s3cret pass"});
  ASSERT_NE(server.Port(), 0) << server.Problem();
  // The account names the user, the server and the port this server actually got.
  const std::string account = SmtpAccount("monitor", "127.0.0.1", server.Port());
  // The program itself stores the password read from standard input, as a user would at the
  // command line; status 0 means it was stored.
  const test::ToolRun stored =
      test::RunTool({KESTRELON, "--set-password", account}, "s3cret pass\n");
  ASSERT_EQ(stored.status, 0) << stored.err;

  EmailSettings email{"127.0.0.1", "kestrelon@lab.test", "ops@lab.test", "", "", {1, 1, 1}};
  email.serverPort = server.Port();
  email.security = SecurityStartTls;
  email.signIn = 1;
  email.userName = "monitor";
  QtProfile profile(QString::fromStdString(folder_.File("Kestrelon.conf")));
  profile.WriteInt(kOptionsSection, kHostNumberKey, 1);
  WriteHostKeys(profile, 1, FailingHost(email));

  CSystemTray::SetTrayAvailableForTest(true);
  ScopedMessageBoxAnswers boxes;
  {
    CMainFrame frame(profile, folder_.File("Kestrelon.dat"));
    ASSERT_TRUE(frame.OnCreate());
    // One email alert given means the engine sent the mail, which the server takes only after
    // sign-in.
    ASSERT_TRUE(WaitFor([&] { return frame.Hosts().Get(0).counters.emailAlertsGiven == 1; }));
    const test::RealSmtpServer::Mail mail = server.WaitForMail(1);
    EXPECT_EQ(mail.from, "kestrelon@lab.test");
    EXPECT_EQ(mail.to, std::vector<std::string>{"ops@lab.test"});
    EXPECT_EQ(mail.subject, "Kestrelon Alert Notification");
    // No message box text was shown, so no sign-in or send failure was reported.
    EXPECT_EQ(test::ShownTexts(), std::vector<std::string>{}) << "no failure to tell";
  }
  // Restored after the frame is destroyed, so later tests ask the system again.
  CSystemTray::SetTrayAvailableForTest(std::nullopt);
}

}  // namespace
}  // namespace kestrelon
