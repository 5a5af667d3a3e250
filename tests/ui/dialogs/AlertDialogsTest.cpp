/*
 * Checks the alert settings dialogs (audible, message, e-mail and file, each in an add and an edit
 * variant): their ids and captions, the checks made on accept, and what their Test buttons do. The
 * fixture switches Sound into recording, so requests are collected and read back with
 * Sound::TakeRequests. The file test does the same for FileLauncher. Message boxes are answered by
 * a scoped helper and read back through ShownTexts or MessageBoxes::TakeShown. Each test fills a
 * dialog with SetValues and finds controls by their numeric id through Control. It then types,
 * accepts or clicks, and checks the result, the boxes shown, the focus and Values().
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "desktop/FileLauncher.h"
#include "desktop/Sound.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dialogs/ScriptedSmtpServer.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/dialogs/AlertSettingsDialogs.h"
#include "ui/dialogs/DialogControls.h"
#include "ui/dialogs/EmailTest.h"

namespace kestrelon {
namespace {

using test::Control;
using test::ShownTexts;
using Texts = std::vector<std::string>;

// Sound recording is on for every test. File launching is switched off in the destructor, so it is
// reset even when a test stops early on a failed ASSERT.
class AlertDialogsTest : public ::testing::Test {
 protected:
  AlertDialogsTest() { Sound::SetRecording(true); }
  ~AlertDialogsTest() override {
    Sound::SetRecording(false);
    FileLauncher::SetRecording(false);
  }
  ScopedMessageBoxAnswers answers_;
};

TEST_F(AlertDialogsTest, EachVariantHasItsIdsAndCaptions) {
  struct Case {
    std::function<QDialog*()> make;
    QString id, caption;
    int testButton;
  };
  // Add and edit variants share a caption but differ in dialog id and in the id of their Test
  // button.
  const Case cases[] = {
      {[] { return new CMonitorAddAudibleSettingsDlg; }, "106", "Audible Settings", 1046},
      {[] { return new CMonitorEditAudibleSettingsDlg; }, "110", "Audible Settings", 1120},
      {[] { return new CMonitorAddMessageSettingsDlg; }, "107", "Message Settings", 1063},
      {[] { return new CMonitorEditMessageSettingsDlg; }, "111", "Message Setting", 1137},
      {[] { return new CMonitorAddEmailSettingsDlg; }, "108", "E-mail Settings", 1077},
      {[] { return new CMonitorEditEmailSettingsDlg; }, "112", "E-mail Settings", 1151},
      {[] { return new CMonitorAddFileSettingsDlg; }, "109", "File Settings", 1091},
      {[] { return new CMonitorEditFileSettingsDlg; }, "113", "File Settings", 1165},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QDialog> dialog(c.make());
    EXPECT_EQ(dialog->objectName(), c.id);
    EXPECT_EQ(dialog->windowTitle(), c.caption);
    EXPECT_NE(Control<QPushButton>(dialog.get(), c.testButton), nullptr);
  }
  CMonitorAddMessageSettingsDlg add;
  CMonitorEditMessageSettingsDlg edit;
  // On a fresh add dialog with no values set, the message seconds field starts enabled.
  EXPECT_EQ(Control<QLineEdit>(&add, 1054)->isEnabled(), true);
  // Returns the text of the first label starting with "&Icon", or an empty string when none does,
  // so a missing label fails the comparison.
  auto iconLabel = [](QDialog& d) {
    for (QLabel* label : d.findChildren<QLabel*>())
      if (label->text().startsWith("&Icon")) return label->text();
    return QString();
  };
  EXPECT_EQ(iconLabel(add), "&Icon");
  EXPECT_EQ(iconLabel(edit), "&Icon:");
}

TEST_F(AlertDialogsTest, ScheduleFieldsTakeOneToHundred) {
  struct Case {
    QString text;
    std::string message;
  };
  // Both bounds are accepted; 0 and 101 get the range message, while an empty field gets its own
  // message.
  const Case cases[] = {{"0", "Please enter an integer between 1 and 100."},
                        {"101", "Please enter an integer between 1 and 100."},
                        {"", "Please enter a positive integer."},
                        {"1", ""},
                        {"100", ""}};
  // Each dialog's three schedule fields have ids first, first + 2 and first + 4, which the offset
  // loop walks.
  const int firstFields[] = {1040, 1131, 1071, 1159};  // audible add, message edit, ...
  for (const Case& c : cases) {
    CMonitorAddAudibleSettingsDlg audible;
    CMonitorEditMessageSettingsDlg message;
    CMonitorAddEmailSettingsDlg email;
    CMonitorEditFileSettingsDlg file;
    // Every schedule starts at {1, 1, 1}, which is valid, so only the field under test can be
    // refused.
    audible.SetValues({0, "", 0, {1, 1, 1}});
    message.SetValues({0, "", 0, 0, 30, {1, 1, 1}});
    email.SetValues({"s", "f", "t", "", "", {1, 1, 1}});
    file.SetValues({"/bin/true", "", "", 0, {1, 1, 1}});
    QDialog* dialogs[] = {&audible, &message, &email, &file};
    for (int i = 0; i < 4; ++i) {
      for (int offset : {0, 2, 4}) {
        auto* field = Control<QLineEdit>(dialogs[i], firstFields[i] + offset);
        // The text is restored and the result reset to Rejected after each try. Otherwise the next
        // field would start from an invalid dialog or read a stale Accepted.
        const QString before = field->text();
        field->setText(c.text);
        dialogs[i]->accept();
        EXPECT_EQ(dialogs[i]->result() == QDialog::Accepted, c.message.empty());
        EXPECT_EQ(ShownTexts(), c.message.empty() ? Texts{} : Texts{c.message})
            << firstFields[i] + offset << " " << c.text.toStdString();
        if (!c.message.empty()) {
          // A refused value moves the focus to the field that holds it.
          EXPECT_EQ(dialogs[i]->focusWidget(), field);
        }
        field->setText(before);
        dialogs[i]->setResult(QDialog::Rejected);
      }
    }
  }
}

TEST_F(AlertDialogsTest, AudibleChecksTheWavPathOnlyWhenAWavIsChosen) {
  struct Case {
    bool wav;
    QString typed;
    std::string message;
    QString shown;
  };
  // With no WAV chosen, the path field is disabled and left as typed, spaces included. With a WAV
  // chosen, blank input is refused and surrounding spaces are trimmed.
  const Case cases[] = {{false, "  any thing ", "", "  any thing "},
                        {true, "   ", "Unrecognized file data.", ""},
                        {true, "  /my sounds/a.wav ", "", "/my sounds/a.wav"}};
  for (const Case& c : cases) {
    CMonitorEditAudibleSettingsDlg dialog;
    // A first value of 1 picks the WAV option, which enables path field 1111.
    dialog.SetValues({c.wav ? 1 : 0, "", 1, {1, 2, 3}});
    auto* path = Control<QLineEdit>(&dialog, 1111);
    EXPECT_EQ(path->isEnabled(), c.wav);
    path->setText(c.typed);
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.message.empty());
    EXPECT_EQ(ShownTexts(), c.message.empty() ? Texts{} : Texts{c.message});
    EXPECT_EQ(path->text(), c.shown);
    if (c.message.empty()) {
      EXPECT_EQ(dialog.Values().wavFile, c.shown.toStdString());
    } else {
      EXPECT_EQ(dialog.focusWidget(), path);
    }
  }
}

TEST_F(AlertDialogsTest, AudibleTestPlaysAndStopsALoopingSound) {
  auto dialog = std::make_unique<CMonitorAddAudibleSettingsDlg>();
  // A first value of 0 means no WAV is picked, so the first Test gives an error beep. The third
  // value, 1, makes a WAV test loop. The path is given with spaces, and the request later shows it
  // trimmed.
  dialog->SetValues({0, " /s/alarm.wav ", 1, {1, 1, 1}});
  auto* test = Control<QPushButton>(dialog.get(), 1046);
  test->click();
  auto requests = Sound::TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, Sound::Request::ErrorBeep);

  // Picking the WAV option turns Test into a toggle: a looping play relabels it "&Stop Sound", and
  // the next click sends Stop.
  Control<QRadioButton>(dialog.get(), 1036)->click();
  test->click();
  EXPECT_EQ(test->text(), "&Stop Sound");
  requests = Sound::TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, Sound::Request::Wav);
  EXPECT_EQ(requests[0].path, "/s/alarm.wav");
  EXPECT_TRUE(requests[0].loop);

  test->click();
  EXPECT_EQ(test->text(), "&Test");
  requests = Sound::TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, Sound::Request::Stop);

  // Closing the window stops a looping sound, but not one played once.
  test->click();
  // Destroying the dialog while a loop plays yields the Wav request and then a Stop, two requests
  // in all.
  dialog.reset();
  requests = Sound::TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].kind, Sound::Request::Stop);
  CMonitorAddAudibleSettingsDlg once;
  // A third value of 0 plays the sound once, so rejecting the dialog adds no Stop.
  once.SetValues({1, "/s/once.wav", 0, {1, 1, 1}});
  Control<QPushButton>(&once, 1046)->click();
  once.reject();
  requests = Sound::TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].loop);
}

TEST_F(AlertDialogsTest, MessageTestChecksSecondsThenShowsTheSampleBox) {
  struct Case {
    bool closeManually;
    QString seconds;
    QString text;
    std::string message;  // a refusal, or empty when the sample box shows
    unsigned timeoutMs;
  };
  const std::string standard =
      "This is a message sent automatically by Kestrelon while testing the settings for message "
      "alert notification.";
  const Case cases[] = {
      {false, "0", "hi", "Please enter an integer between 1 and 600.", 0},
      {true, "601", "hi", "Please enter an integer between 1 and 600.", 0},
      {true, "", "hi", "Please enter a positive integer.", 0},
      {false, "3", "hi", "", 3000},
      {true, "3", "", "", 0},
  };
  for (const Case& c : cases) {
    CMonitorAddMessageSettingsDlg dialog;
    // The fourth value turns on manual closing, which disables the seconds field; the refusals are
    // still shown in that case.
    dialog.SetValues({2, "", 1, c.closeManually ? 1 : 0, 30, {1, 1, 1}});
    auto* seconds = Control<QLineEdit>(&dialog, 1054);
    seconds->setText(c.seconds);
    Control<QPlainTextEdit>(&dialog, 1050)->setPlainText(c.text);
    Control<QPushButton>(&dialog, 1063)->click();
    const auto shown = MessageBoxes::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    // The Test button is enabled again once the box has been shown.
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1063)->isEnabled());
    if (!c.message.empty()) {
      EXPECT_EQ(shown[0].text, c.message);
      // A disabled field cannot take the focus.
      EXPECT_EQ(dialog.focusWidget() == seconds, !c.closeManually);
      continue;
    }
    EXPECT_EQ(shown[0].caption, "Kestrelon Test Message");
    EXPECT_EQ(shown[0].style, MB_ICONWARNING | MB_TOPMOST);
    // 3 seconds becomes a 3000 ms timeout; with manual closing the timeout is 0.
    EXPECT_EQ(shown[0].timeoutMs, c.timeoutMs);
    EXPECT_EQ(shown[0].text, c.text.isEmpty() ? standard : c.text.toStdString());
    // An empty text shows the standard message in the box without writing it into the field.
    EXPECT_TRUE(Control<QPlainTextEdit>(&dialog, 1050)->toPlainText().isEmpty() ==
                c.text.isEmpty());
  }
}

TEST_F(AlertDialogsTest, EmailRemovesSpacesAndNamesTheFirstEmptyField) {
  struct Case {
    QString server, sender, recipient;
    std::string message;
    int focused;
  };
  // Fields are checked in the order server, sender, recipient, and the first one left empty is
  // named and focused. Every plain space is removed from the fields; separators such as ';' and
  // ',' are kept.
  const Case cases[] = {
      {"", "", "", "Unrecognized server data.", 1066},
      {" smtp .example ", "  ", "x", "Unrecognized sender data.", 1067},
      {"s", "me@x", " ", "Unrecognized recipient data.", 1068},
      {" smtp .example", "me @x", "a@x; b@y ,c@z", "", 0},
  };
  for (const Case& c : cases) {
    CMonitorAddEmailSettingsDlg dialog;
    dialog.SetValues({"", "", "", "", "", {1, 3, 5}});
    Control<QLineEdit>(&dialog, 1066)->setText(c.server);
    Control<QLineEdit>(&dialog, 1067)->setText(c.sender);
    Control<QLineEdit>(&dialog, 1068)->setText(c.recipient);
    dialog.accept();
    EXPECT_EQ(ShownTexts(), c.message.empty() ? Texts{} : Texts{c.message});
    // The server field shows its text with spaces removed even when the dialog is refused.
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1066)->text(), RemoveSpaces(c.server));
    if (!c.message.empty()) {
      EXPECT_NE(dialog.result(), QDialog::Accepted);
      EXPECT_EQ(dialog.focusWidget()->objectName(), QString::number(c.focused));
      continue;
    }
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const EmailSettings values = dialog.Values();
    EXPECT_EQ(values.server, "smtp.example");
    EXPECT_EQ(values.sender, "me@x");
    EXPECT_EQ(values.recipient, "a@x;b@y,c@z");
  }
}

TEST_F(AlertDialogsTest, EmailServerPortIsShownCheckedAndKept) {
  EmailSettings given{"smtp.example", "me@x", "you@y", "", "", {1, 3, 5}};
  given.serverPort = 2525;
  given.security = 1;
  given.userName = "monitor";
  CMonitorEditEmailSettingsDlg dialog;
  dialog.SetValues(given);
  auto* port = Control<QLineEdit>(&dialog, 1474);
  EXPECT_EQ(port->text(), "2525");
  // 0 and 65536 lie just outside the port range and are refused, as is an empty field, each with
  // one box and the focus on the port.
  for (const char* refused : {"0", "65536", ""}) {
    port->setText(refused);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << refused;
    EXPECT_EQ(ShownTexts().size(), 1u) << refused;
    EXPECT_EQ(dialog.focusWidget(), port);
  }
  port->setText("587");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EmailSettings expected = given;
  expected.serverPort = 587;
  EXPECT_EQ(dialog.Values(), expected) << "settings without a control pass through";
}

TEST_F(AlertDialogsTest, EmailSecurityMovesThePortUnlessTheUserTypedOne) {
  CMonitorAddEmailSettingsDlg dialog;
  dialog.SetValues({"smtp.example", "me@x", "you@y", "", "", {1, 3, 5}});
  auto* port = Control<QLineEdit>(&dialog, 1400);
  auto* security = Control<QComboBox>(&dialog, 1401);
  ASSERT_EQ(security->count(), 3);
  EXPECT_EQ(security->itemText(0), "None");
  EXPECT_EQ(security->itemText(1), "STARTTLS");
  EXPECT_EQ(security->itemText(2), "SSL/TLS");
  // "None" starts with port 25. Choosing STARTTLS gives 587 and SSL/TLS gives 465, stepping both
  // ways.
  EXPECT_EQ(port->text(), "25");
  struct Step {
    Qt::Key key;
    QString port;
  };
  for (const Step& step : {Step{Qt::Key_Down, "587"}, Step{Qt::Key_Down, "465"},
                           Step{Qt::Key_Up, "587"}, Step{Qt::Key_Up, "25"}}) {
    QTest::keyClick(security, step.key);
    EXPECT_EQ(port->text(), step.port);
  }
  // Typing through key clicks is a user edit, after which changing the security no longer moves
  // the port.
  port->selectAll();
  QTest::keyClicks(port, "2525");
  QTest::keyClick(security, Qt::Key_Down);
  EXPECT_EQ(port->text(), "2525") << "typed by the user";
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // One Key_Down from None lands on STARTTLS.
  EXPECT_EQ(dialog.Values().security, SecurityStartTls);
  EXPECT_EQ(dialog.Values().serverPort, 2525);
}

TEST_F(AlertDialogsTest, EmailFieldsTakeNoMoreThanTheirLimit) {
  struct Case {
    int field;
    int limit;
  };
  // Server, sender, recipient and field 1069 cut pasted text at these lengths.
  const Case cases[] = {{1066, 255}, {1067, 254}, {1068, 1000}, {1069, 500}};
  CMonitorAddEmailSettingsDlg dialog;
  for (const Case& c : cases) {
    auto* field = Control<QLineEdit>(&dialog, c.field);
    field->setText(QString(5000, 'a'));
    EXPECT_EQ(field->text().size(), c.limit) << c.field;
  }
  auto* message = Control<QPlainTextEdit>(&dialog, 1070);
  // The message is capped at 65536 characters, so text inserted into a full message is dropped.
  message->setPlainText(QString(65536, 'm'));
  message->moveCursor(QTextCursor::Start);
  message->insertPlainText("typed at the start");
  EXPECT_EQ(message->toPlainText(), QString(65536, 'm')) << "what was typed last goes";
  message->setPlainText(QString(70000, 'n'));
  EXPECT_EQ(message->toPlainText().size(), 65536);
}

TEST_F(AlertDialogsTest, EmailTestRefusedSenderFocusesTheSenderField) {
  // The server replies with these lines in order; the 550 to MAIL FROM makes the send fail, after
  // which the client still sends QUIT.
  test::ScriptedSmtpServer server({"220 ready", "250 hello", "550 no such sender", "221 bye"});
  CMonitorEditEmailSettingsDlg dialog;
  dialog.SetValues({"127.0.0.1", "bad@sender", "you@x", "", "", {1, 3, 5}});
  // Points the dialog at the scripted server's local port.
  Control<QLineEdit>(&dialog, 1474)->setText(QString::number(server.Port()));
  Control<QPushButton>(&dialog, 1151)->click();

  const auto shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error occurred during send e-mail!");
  // Masking with 0xF0 keeps only the icon bits of the box style.
  EXPECT_EQ(shown[0].style & 0xF0, MB_ICONERROR);
  auto* sender = Control<QLineEdit>(&dialog, 1141);
  EXPECT_EQ(dialog.focusWidget(), sender);
  // The failing sender is focused and fully selected so it can be retyped at once.
  EXPECT_EQ(sender->selectedText(), "bad@sender");
  EXPECT_TRUE(dialog.isEnabled());
  EXPECT_EQ(server.Finish(),
            (std::vector<std::string>{"HELO localhost", "MAIL FROM:bad@sender", "QUIT"}));
}

TEST_F(AlertDialogsTest, FileTrimsPathsAndReportsAFileThatCannotStart) {
  CMonitorAddFileSettingsDlg dialog;
  // The fourth value, 2, comes back as the mode of the launch request.
  dialog.SetValues({"", "", "", 2, {1, 3, 5}});
  auto* file = Control<QLineEdit>(&dialog, 1080);
  file->setText("   ");
  dialog.accept();
  EXPECT_EQ(ShownTexts(), Texts{"Unrecognized file data."});
  EXPECT_EQ(dialog.focusWidget(), file);

  test::TempDir dir;
  const QString missing = QString::fromStdString(dir.File("no such program"));
  file->setText("  " + missing + " ");
  Control<QLineEdit>(&dialog, 1082)->setText(" -v ");
  // Test trims the path and the parameters in their fields before trying to start the file.
  Control<QPushButton>(&dialog, 1091)->click();
  EXPECT_EQ(file->text(), missing);
  EXPECT_EQ(Control<QLineEdit>(&dialog, 1082)->text(), "-v");
  const auto shown = MessageBoxes::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error occurred during file execution!");
  EXPECT_EQ(shown[0].style & 0xF0, MB_ICONERROR);
  EXPECT_EQ(dialog.focusWidget(), file);
  EXPECT_EQ(file->selectedText(), missing);

  // With recording on, the launch is collected instead of run, so no error box appears.
  FileLauncher::SetRecording(true);
  Control<QPushButton>(&dialog, 1091)->click();
  const auto started = FileLauncher::TakeRequests();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].file, missing.toStdString());
  EXPECT_EQ(started[0].parameters, "-v");
  EXPECT_EQ(started[0].startIn, "");
  EXPECT_EQ(started[0].mode, 2);
  EXPECT_EQ(ShownTexts(), Texts{});
}

}  // namespace
}  // namespace kestrelon
