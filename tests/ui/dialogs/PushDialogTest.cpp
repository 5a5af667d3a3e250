// The push settings dialogs, and their Test against a local HTTPS service
// answering as ntfy, Gotify and a webhook receiver do.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "desktop/Keyring.h"
#include "tests/engine/PushTestServer.h"
#include "tests/engine/TestCertificates.h"
#include "tests/support/KeyringDaemon.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/dialogs/AlertSettingsDialogs.h"

namespace kestrelon {
namespace {

using test::Control;
using test::ShownTexts;
using Texts = std::vector<std::string>;

// The ids of one form's controls.
struct PushForm {
  // The lambda returns a new dialog that the caller owns; the test holds it in a unique_ptr.
  std::function<AlertSettingsDialogOf<PushPanel, PushSettings>*()> make;
  // This is the objectName the dialog must carry.
  const char* dialogId;
  int service, url, room, method, headers, preset, body, secret, recovery, test, schedule;
};

// Add uses ids 1610 to 1620 and Edit uses 1630 to 1640, both in the field order above.
const PushForm kForms[] = {
    {[] { return new CMonitorAddPushSettingsDlg; }, "1600", 1610, 1611, 1612, 1613, 1614, 1615,
     1616, 1617, 1618, 1619, 1620},
    {[] { return new CMonitorEditPushSettingsDlg; }, "1604", 1630, 1631, 1632, 1633, 1634, 1635,
     1636, 1637, 1638, 1639, 1640},
};

// This sets every field a webhook uses, so one round trip through the dialog checks each of them.
PushSettings Webhook(const std::string& url) {
  PushSettings push;
  push.service = "webhook";
  push.url = url;
  push.method = "PUT";
  push.headers = "X-Team: ops";
  // The braces stay literal in the settings. Test fills both host and event with "test", so the
  // body sent reads "test is test".
  push.body = R"({"text": "{host} is {event}"})";
  push.pushSchedule = {2, 4, 6};
  push.notifyRecovery = 0;
  return push;
}

// Each form: its ids, the fields the chosen service uses, a preset's body,
// what OK refuses, and the settings given back as they were set.
TEST(PushDialogs, EachFormShowsTheServicesFieldsAndGivesBackItsSettings) {
  ScopedMessageBoxAnswers answers;
  for (const PushForm& form : kForms) {
    const std::unique_ptr<AlertSettingsDialogOf<PushPanel, PushSettings>> owner(form.make());
    auto* dialog = owner.get();
    EXPECT_EQ(dialog->objectName(), form.dialogId);
    EXPECT_EQ(dialog->windowTitle(), "Push Settings");
    EXPECT_EQ(Control<QPushButton>(dialog, form.test)->text(), "&Test");
    EXPECT_EQ(Control<QLineEdit>(dialog, form.secret)->echoMode(), QLineEdit::Password);

    auto* service = Control<QComboBox>(dialog, form.service);
    const struct {
      const char* text;
      bool room, webhook;
    } services[] = {{"ntfy", false, false}, {"Gotify", false, false},
                    {"Matrix", true, false}, {"Webhook", false, true}};
    // The room field is enabled only for Matrix. Method, headers, preset and body are enabled only
    // for Webhook.
    for (const auto& s : services) {
      service->setCurrentText(s.text);
      EXPECT_EQ(Control<QLineEdit>(dialog, form.room)->isEnabled(), s.room) << s.text;
      for (int id : {form.method, form.headers, form.preset, form.body})
        EXPECT_EQ(Control<QWidget>(dialog, id)->isEnabled(), s.webhook) << s.text << " " << id;
    }

    auto* preset = Control<QComboBox>(dialog, form.preset);
    preset->setCurrentIndex(preset->findText("Discord"));
    // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so the
    // signal is emitted here to act as one.
    emit preset->activated(preset->currentIndex());
    EXPECT_EQ(Control<QPlainTextEdit>(dialog, form.body)->toPlainText(),
              R"({"content": "Kestrelon: {host} is {event} ({status}) since {since}"})");

    // The form starts with no URL, so OK refuses.
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Rejected) << "no URL";
    EXPECT_EQ(ShownTexts(), Texts{"Unrecognized URL data."});

    const PushSettings given = Webhook("https://hooks.example/T1");
    dialog->SetValues(given);
    dialog->accept();
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->Values(), given);
  }
}

// A Matrix target without its room is refused; the service is kept by its
// stored word.
TEST(PushDialogs, MatrixWantsItsRoom) {
  ScopedMessageBoxAnswers answers;
  CMonitorEditPushSettingsDlg dialog;
  PushSettings matrix;
  matrix.service = "matrix";
  matrix.url = "https://matrix.example.org";
  matrix.pushSchedule = {1, 3, 5};
  dialog.SetValues(matrix);
  EXPECT_EQ(Control<QComboBox>(&dialog, 1630)->currentText(), "Matrix");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(ShownTexts(), Texts{"Unrecognized room data."});
  // The surrounding spaces are trimmed before the room is stored.
  Control<QLineEdit>(&dialog, 1632)->setText(" !ops:example.org ");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().room, "!ops:example.org");
}

class PushTestButton : public ::testing::Test {
 protected:
  // A failed assertion in SetUp skips the test body.
  void SetUp() override {
    ASSERT_TRUE(certificates_.Made());
    ASSERT_TRUE(server_.Started()) << "no /usr/bin/python3 for push_server.py";
  }
  ScopedMessageBoxAnswers answers_;
  test::TempDir dir_;
  // Members are built in declaration order, so dir_ comes before certificates_ and certificates_
  // before server_, each using the one before it.
  test::Certificates certificates_{dir_.Path()};
  test::PushServer server_{dir_.Path(), certificates_.Path("server.pem"),
                           certificates_.Path("server.key")};
};

// Test sends one message as the alert would and shows the service's answer:
// its status and the first line of its body, for a taken and a refused one.
TEST_F(PushTestButton, ShowsTheStatusAndTheFirstLineOfTheAnswer) {
  struct Case {
    const char* path;
    std::string shown;
  };
  const Case cases[] = {
      {"/hook", "The push service took the test message.\n\nHTTP 200: ok"},
      {"/fail", "The test message was not taken.\n\nHTTP 500: Internal trouble"},
  };
  for (const Case& c : cases) {
    CMonitorAddPushSettingsDlg dialog;
    dialog.SetValues(Webhook(server_.Https(c.path)));
    Control<QPushButton>(&dialog, 1619)->click();
    EXPECT_EQ(ShownTexts(), Texts{c.shown}) << c.path;
  }
  // One server serves both cases, so it has seen two requests in case order. Header names come
  // back lowercased, and the body has its placeholders filled.
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "PUT");
  EXPECT_EQ(requests[0]["headers"]["x-team"], "ops");
  EXPECT_EQ(requests[0]["body"], R"({"text": "test is test"})");
}

// A server whose certificate signs itself: Test offers to trust exactly that
// one, sends again with it, and the settings keep it for that URL only.
TEST_F(PushTestButton, KeepsACertificateTheUserTrusts) {
  test::TempDir otherDir;
  test::PushServer self(otherDir.Path(), certificates_.Path("self.pem"),
                        certificates_.Path("self.key"));
  ASSERT_TRUE(self.Started());
  CMonitorEditPushSettingsDlg dialog;
  dialog.SetValues(Webhook(self.Https("/hook")));
  // The queued Yes answers the trust question that the self-signed certificate raises.
  MessageBoxes::PushAnswer(IDYES);
  Control<QPushButton>(&dialog, 1639)->click();
  const auto shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].text.find(certificates_.Fingerprint("self")), std::string::npos);
  EXPECT_EQ(shown[0].style, MB_YESNO | MB_ICONWARNING);
  EXPECT_EQ(shown[1].text, "The push service took the test message.\n\nHTTP 200: ok");
  EXPECT_EQ(self.Requests().size(), 1u);
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().serverFingerprint, certificates_.Fingerprint("self"));

  // When the URL points at another server, OK drops the pin.
  Control<QLineEdit>(&dialog, 1631)->setText(QString::fromStdString(server_.Https("/hook")));
  dialog.accept();
  EXPECT_EQ(dialog.Values().serverFingerprint, "") << "a pin holds for its own server only";
}

using PushKeyring = test::KeyringTest;

// The token typed is tried by Test, kept on OK in the keyring under the
// target's push:// account and nowhere in the settings; left empty, Test
// takes the stored one.
TEST_F(PushKeyring, TheTokenGoesToTheKeyringOnly) {
  ScopedMessageBoxAnswers answers;
  test::Certificates certificates(folder_.Path());
  ASSERT_TRUE(certificates.Made());
  test::PushServer server(folder_.Path(), certificates.Path("server.pem"),
                          certificates.Path("server.key"));
  ASSERT_TRUE(server.Started());
  PushSettings gotify;
  gotify.service = "gotify";
  gotify.url = server.Https("/");
  gotify.pushSchedule = {1, 3, 5};
  const std::string account = "push://" + server.Https("").substr(8);

  CMonitorAddPushSettingsDlg dialog;
  dialog.SetValues(gotify);
  auto* secret = Control<QLineEdit>(&dialog, 1617);
  secret->setText("not the token");
  Control<QPushButton>(&dialog, 1619)->click();
  // The service answers the wrong token with 401, and the dialog shows its status and body.
  EXPECT_EQ(ShownTexts(), Texts{"The test message was not taken.\n\nHTTP 401: "
                                "{\"error\":\"Unauthorized\",\"errorCode\":401}"});
  EXPECT_EQ(test::StoredPassword(account), "") << "Test stores nothing";

  secret->setText("gotify-app-token");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(test::StoredPassword(account), "gotify-app-token");
  EXPECT_EQ(dialog.Values(), gotify) << "the settings hold no token";

  CMonitorEditPushSettingsDlg again;
  again.SetValues(dialog.Values());
  // The Edit form shows an empty secret even though the keyring holds one; leaving it empty makes
  // Test use the stored token.
  EXPECT_EQ(Control<QLineEdit>(&again, 1637)->text(), "");
  Control<QPushButton>(&again, 1639)->click();
  const Texts shown = ShownTexts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].substr(0, shown[0].find('\n')), "The push service took the test message.");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Gotify messages go to /message, with the keyring's token in a Bearer header.
  EXPECT_EQ(requests[1]["path"], "/message");
  EXPECT_EQ(requests[1]["headers"]["authorization"], "Bearer gotify-app-token");
}

}  // namespace
}  // namespace kestrelon
