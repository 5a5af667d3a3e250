/*
 * Checks the Add and Edit forms of the host dialog as a user meets them. Each case fills a form
 * through SetValues, edits controls found by their numeric ids, then calls accept(); result()
 * tells whether OK was taken, and Values() gives the record it gave back. Refusals are seen
 * through ShownTexts(), the message texts shown since it was last read, so each case sees only its
 * own. Sub-dialogs that OK or a Settings button opens are driven through OnNextModal, which hands
 * the next modal dialog to a callback that types into it and closes it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "tests/support/HostRecords.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/dialogs/EchoGroup.h"
#include "ui/dialogs/HostDialog.h"

namespace kestrelon {
namespace {

using test::Control;
using test::ShownTexts;
using Texts = std::vector<std::string>;

// What the dialog shows and gives back: every setting but the host it
// depends on, which must be in the list.
HostRecord SomeHost() {
  HostRecord h = test::EveryFieldSet();
  h.dependsOn.clear();
  return h;
}

class HostDialogTest : public ::testing::Test {
 protected:
  // One ScopedMessageBoxAnswers is built with each test's fixture and destroyed with it.
  ScopedMessageBoxAnswers answers_;
};

TEST_F(HostDialogTest, HostHasEverySpaceRemovedAndMustNotBeEmpty) {
  struct Case {
    QString typed;
    bool accepted;
    QString shownAfterOk;
  };
  // Every space is removed, including inner ones ("my host" becomes "myhost"), but tabs stay. An
  // all-space entry ends up empty and is refused just like an empty one.
  const Case cases[] = {{"  my host .example ", true, "myhost.example"},
                        {"\tkeeps\ttabs ", true, "\tkeeps\ttabs"},
                        {"     ", false, ""},
                        {"", false, ""}};
  for (const Case& c : cases) {
    CMonitorEditDlg dialog;
    dialog.SetValues(SomeHost());
    auto* host = Control<QLineEdit>(&dialog, 1092);
    host->setText(c.typed);
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed.toStdString();
    // OK rewrites the field even when it refuses, so "     " is left showing as "".
    EXPECT_EQ(host->text(), c.shownAfterOk);
    if (c.accepted) {
      EXPECT_EQ(ShownTexts(), Texts{});
      // On success no message is shown, and the name given back is exactly the cleaned text.
      EXPECT_EQ(dialog.Values().name, c.shownAfterOk.toStdString());
    } else {
      EXPECT_EQ(ShownTexts(), Texts{"Unrecognized host data."});
    }
  }
}

TEST_F(HostDialogTest, HostAndDescriptionHoldEightyCharactersNotEightyUnits) {
  std::string emoji80, euro80;
  // Each string holds 80 characters that take several UTF-8 bytes apiece, so a limit counted in
  // bytes or UTF-16 units would already have cut them.
  for (int i = 0; i < 80; ++i) emoji80 += "\xF0\x9F\x9B\xB0";
  for (int i = 0; i < 80; ++i) euro80 += "\xE2\x82\xAC";
  HostRecord h = SomeHost();
  h.name = emoji80;
  h.description = euro80;
  CMonitorEditDlg dialog;
  dialog.SetValues(h);
  auto* host = Control<QLineEdit>(&dialog, 1092);
  auto* description = Control<QLineEdit>(&dialog, 1098);
  // end(false) moves the cursor to the end without selecting, so insert appends rather than
  // replaces. Since both fields already hold 80 characters, the appended x must be refused.
  host->end(false);
  host->insert(QStringLiteral("x"));
  description->end(false);
  description->insert(QStringLiteral("x"));
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The record comes back unchanged, which shows that neither x was taken.
  EXPECT_EQ(dialog.Values().name, emoji80);
  EXPECT_EQ(dialog.Values().description, euro80);

  CMonitorAddDlg add;
  auto* addDescription = Control<QLineEdit>(&add, 1024);
  // The field first gets 79 characters of one UTF-16 unit each, then one character outside the
  // BMP, which takes two units. Per the message below, that makes 80 characters in 81 units, and
  // the final y, an 81st character, is refused.
  addDescription->insert(QString(79, QChar(0xE9)));
  addDescription->insert(QStringLiteral("\U0001F6F0"));
  addDescription->insert(QStringLiteral("y"));
  EXPECT_EQ(addDescription->text().toUcs4().size(), 80) << "the 80th character fits, not an 81st";
}

TEST_F(HostDialogTest, NumbersOutsideTheirRangesAreRefusedWithTheFieldFocused) {
  struct Case {
    int field;
    QString text;
    std::string message;
  };
  // Each case puts one field out of range on a fresh dialog, so only that field is wrong. The
  // overflowing entry on 1105 still gets the range message, while an empty 1095 gets the
  // positive-integer message instead.
  const Case cases[] = {
      {1095, "65536", "Please enter an integer between 0 and 65535."},
      {1095, "", "Please enter a positive integer."},
      {1099, "0", "Please enter an integer between 1 and 360."},
      {1099, "361", "Please enter an integer between 1 and 360."},
      {1101, "21", "Please enter an integer between 1 and 20."},
      {1103, "7", "Please enter an integer between 8 and 512."},
      {1105, "6", "Please enter an integer between 0 and 5."},
      {1105, "99999999999999999999999", "Please enter an integer between 0 and 5."},
      {1700, "21", "Please enter an integer between 1 and 20."},
      {1702, "9", "Please enter an integer between 10 and 1000."},
      {1704, "60001", "Please enter an integer between 0 and 60000."},
      {1706, "100", "Please enter an integer between 0 and 99."},
      {1708, "0", "Please enter an integer between 1 and 100."},
  };
  for (const Case& c : cases) {
    CMonitorEditDlg dialog;
    dialog.SetValues(SomeHost());
    auto* field = Control<QLineEdit>(&dialog, c.field);
    field->setText(c.text);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << c.field << " " << c.text.toStdString();
    EXPECT_EQ(ShownTexts(), Texts{c.message});
    // On refusal, focus goes to the offending field and its whole text is selected.
    EXPECT_EQ(dialog.focusWidget(), field);
    EXPECT_EQ(field->selectedText(), c.text);
  }
}

TEST_F(HostDialogTest, PortIsCheckedEvenWhileVerifyIsOff) {
  CMonitorAddDlg dialog;
  dialog.SetValues(SomeHost());
  auto* port = Control<QLineEdit>(&dialog, 1021);
  // The port is disabled while verify is off, yet OK still checks it against 0 to 65535.
  EXPECT_FALSE(port->isEnabled());
  port->setText("65536");
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(ShownTexts(), Texts{"Please enter an integer between 0 and 65535."});
  // 0 is the low end of the range, so it is accepted.
  port->setText("0");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(HostDialogTest, AddOpensWithItsFixedStartWhateverTheDefaultsHold) {
  CMonitorAddDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Add");
  // The Add form ignores some given fields. Interval, port, protocol and verify show fixed
  // starting values, whatever SomeHost holds.
  dialog.SetValues(SomeHost());
  EXPECT_EQ(Control<QLineEdit>(&dialog, 1025)->text(), "10");
  EXPECT_EQ(Control<QLineEdit>(&dialog, 1021)->text(), "0");
  EXPECT_EQ(Control<QComboBox>(&dialog, 1023)->currentText(), "TCP");
  EXPECT_FALSE(Control<QCheckBox>(&dialog, 1019)->isChecked());
  EXPECT_FALSE(Control<QComboBox>(&dialog, 1023)->isEnabled());
  const int boxes[] = {1033, 1047, 1064, 1078};
  const int buttons[] = {1034, 1048, 1065, 1079};
  // Audible on and message off whatever they hold; e-mail and file as the
  // defaults switch them (on here).
  for (int i = 0; i < 4; ++i) {
    // Index 1 is the message box, which stays off. The other three boxes are on, and each one's
    // Settings button follows its box.
    EXPECT_EQ(Control<QCheckBox>(&dialog, boxes[i])->isChecked(), i != 1);
    EXPECT_EQ(Control<QPushButton>(&dialog, buttons[i])->isEnabled(), i != 1);
  }
  EXPECT_EQ(Control<QLineEdit>(&dialog, 1027)->text(), "2");  // from the defaults
  const char* echoes[] = {"7", "150", "120", "15", "4"};  // from the defaults too
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Control<QLineEdit>(&dialog, 1700 + 2 * i)->text(), echoes[i]) << 1700 + 2 * i;
  EXPECT_TRUE(Control<QCheckBox>(&dialog, 1445)->isChecked()) << "recovery from the defaults";
  EXPECT_TRUE(Control<QCheckBox>(&dialog, 1446)->isChecked()) << "and counting in a row";

  Control<QLineEdit>(&dialog, 1018)->setText("new-host");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The expected record is SomeHost with only the fixed starting fields overridden and the new
  // name. Every other field passes straight through from the given values.
  HostRecord expected = SomeHost();
  expected.name = "new-host";
  expected.interval = 10;
  expected.port = 0;
  expected.verify = 0;
  expected.protocol = Tcp;
  expected.audibleAlert = 1;
  expected.messageAlert = 0;
  EXPECT_EQ(dialog.Values(), expected);
}

TEST_F(HostDialogTest, EditShowsAndReturnsEverySetting) {
  CMonitorEditDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Edit");
  dialog.SetValues(SomeHost());
  // Unlike Add, the Edit form shows the given protocol, and its combo box is enabled.
  EXPECT_TRUE(Control<QComboBox>(&dialog, 1097)->isEnabled());
  EXPECT_EQ(Control<QComboBox>(&dialog, 1097)->currentText(), "TCP");
  EXPECT_TRUE(Control<QPushButton>(&dialog, 1108)->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(&dialog, 1153)->isEnabled());
  EXPECT_EQ(Control<QCheckBox>(&dialog, 1447)->text(), "Notifi&cation");
  EXPECT_TRUE(Control<QCheckBox>(&dialog, 1447)->isChecked());
  EXPECT_TRUE(Control<QPushButton>(&dialog, 1448)->isEnabled());
  EXPECT_EQ(Control<QCheckBox>(&dialog, 1445)->text(), "Notify recover&y");
  EXPECT_EQ(Control<QCheckBox>(&dialog, 1446)->text(), "Count failures in a ro&w");
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // An Edit form accepted untouched gives back exactly the record it was given.
  EXPECT_EQ(dialog.Values(), SomeHost());

  CMonitorEditDlg changed;
  changed.SetValues(SomeHost());
  Control<QCheckBox>(&changed, 1445)->setChecked(false);
  Control<QCheckBox>(&changed, 1446)->setChecked(false);
  // The five echo fields sit at every second id, 1700 to 1708. With i = 0, field 1700 gets "20",
  // and field 1708 ends with "16".
  for (int i = 0; i < 5; ++i)
    Control<QLineEdit>(&changed, 1700 + 2 * i)->setText(QString::number(20 - i));
  changed.accept();
  // Unticking both boxes clears both recovery switches.
  EXPECT_EQ(changed.Values().recovery, (RecoverySettings{0, 0}));
  EXPECT_EQ(EchoValues::Of(changed.Values()), (EchoValues{20, 19, 18, 17, 16}));
}

// The parent is chosen among the other hosts of the list; one that would make
// the host depend on itself in a circle is refused and the dialog stays open.
TEST_F(HostDialogTest, DependsOnOffersTheOtherHostsAndRefusesACircle) {
  HostRecord gate = SomeHost(), web = SomeHost(), app = SomeHost();
  // The comma operator sets several fields in one statement.
  gate.name = "gate", gate.verify = 0;
  web.name = "web", web.port = 80, web.protocol = Tcp, web.dependsOn = "gate";
  // A host with a port and protocol is named as "name:port/protocol". The other hosts have verify
  // off and appear by name alone.
  app.name = "app", app.verify = 0, app.dependsOn = "web:80/tcp";
  CMonitorEditDlg dialog;
  dialog.SetValues(gate);
  // Index 0 is gate itself, so the choices leave it out and list the others in list order, after
  // "(none)".
  dialog.SetHostList({gate, web, app}, 0);
  auto* dependsOn = Control<QComboBox>(&dialog, 1449);
  QStringList choices;
  for (int i = 0; i < dependsOn->count(); ++i) choices << dependsOn->itemText(i);
  EXPECT_EQ(choices, (QStringList{"(none)", "web:80/tcp", "app"}));
  EXPECT_EQ(dependsOn->currentIndex(), 0);
  // Choosing app makes a circle, because app depends on web and web depends on gate.
  dependsOn->setCurrentIndex(2);
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(ShownTexts(), (Texts{"Hosts cannot depend on each other in a circle."}));
  // "(none)" stores an empty dependsOn.
  dependsOn->setCurrentIndex(0);
  dialog.accept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values().dependsOn, "");

  CMonitorEditDlg child;
  child.SetValues(app);
  child.SetHostList({gate, web, app}, 2);
  // app's stored parent is shown by its label. In app's list, index 1 is gate, so the label "gate"
  // is what gets stored.
  EXPECT_EQ(Control<QComboBox>(&child, 1449)->currentText(), "web:80/tcp");
  Control<QComboBox>(&child, 1449)->setCurrentIndex(1);
  child.accept();
  ASSERT_EQ(child.result(), QDialog::Accepted);
  EXPECT_EQ(child.Values().dependsOn, "gate");
}

TEST_F(HostDialogTest, IpVersionStartsAtTheGivenChoiceAndComesBack) {
  HostRecord fromDefaults = SomeHost();
  fromDefaults.addressFamily = AnyFamily;
  CMonitorAddDlg add;
  add.SetValues(fromDefaults);
  auto* addList = Control<QComboBox>(&add, 1240);
  EXPECT_EQ(addList->currentText(), "Any");
  EXPECT_EQ(addList->itemText(1), "IPv4");
  EXPECT_EQ(addList->itemText(2), "IPv6");
  QWidget* next = Control<QLineEdit>(&add, 1018)->nextInFocusChain();
  while (!(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  EXPECT_EQ(next, addList) << "Tab goes from the host to the IP version";
  add.accept();
  // "Any" is given back as 0.
  EXPECT_EQ(add.Values().addressFamily, 0);

  CMonitorEditDlg edit;
  edit.SetValues(SomeHost());
  // The Edit form has its own id for the IP version list, 1314 rather than Add's 1240.
  auto* editList = Control<QComboBox>(&edit, 1314);
  EXPECT_EQ(editList->currentText(), "IPv6");
  editList->setCurrentIndex(1);
  Control<QLineEdit>(&edit, 1092)->setText("192.0.2.1");
  edit.accept();
  ASSERT_EQ(edit.result(), QDialog::Accepted);
  // Index 1, IPv4, is given back as 1, and the host is changed to an IPv4 literal at the same
  // time.
  EXPECT_EQ(edit.Values().addressFamily, 1);
  EXPECT_EQ(edit.Values().name, "192.0.2.1");
}

TEST_F(HostDialogTest, EmailOnWithAnEmptyAddressFieldOpensTheEmailSettingsAndStaysOpen) {
  struct Case {
    std::string EmailSettings::*field;
    int control;  // the field in the Edit form of the E-mail Settings
    QString typed;
  };
  // Each case clears one address field in the host's e-mail settings. The id is that field in the
  // E-mail Settings form that OK opens.
  const Case cases[] = {
      {&EmailSettings::server, 1140, "smtp.example"},
      {&EmailSettings::sender, 1141, "monitor@example.com"},
      {&EmailSettings::recipient, 1142, "ops@example.com"},
  };
  for (const Case& c : cases) {
    // The host dialog stays open whether the E-mail Settings close with OK or Cancel. What was
    // typed there is kept only on OK.
    for (bool okInEmailDialog : {false, true}) {
      CMonitorEditDlg dialog;
      HostRecord host = SomeHost();
      (host.email.*c.field).clear();
      dialog.SetValues(host);
      QString opened;
      test::OnNextModal([&](QDialog* email) {
        opened = email->objectName() + " " + email->windowTitle();
        Control<QLineEdit>(email, c.control)->setText(c.typed);
        // The callback must close the dialog it was handed, or the host dialog's accept() would
        // not return.
        okInEmailDialog ? email->accept() : email->reject();
      });
      dialog.accept();
      EXPECT_EQ(opened, "112 E-mail Settings") << c.control;
      EXPECT_NE(dialog.result(), QDialog::Accepted) << c.control;
      EXPECT_EQ(ShownTexts(), Texts{"Unrecognized e-mail data."}) << c.control;
      EXPECT_EQ(dialog.Values().email.*c.field,
                okInEmailDialog ? c.typed.toStdString() : std::string())
          << c.control;
    }
  }
}

TEST_F(HostDialogTest, FileOnWithoutFileOpensTheFileSettings) {
  CMonitorAddDlg dialog;
  HostRecord host = SomeHost();
  host.file.file.clear();
  dialog.SetValues(host);
  // The file switch is ticked while the file path is empty, so OK opens form 109 instead of
  // closing.
  Control<QCheckBox>(&dialog, 1078)->setChecked(true);
  QString opened;
  test::OnNextModal([&](QDialog* file) {
    opened = file->objectName();
    file->reject();
  });
  dialog.accept();
  EXPECT_EQ(opened, "109");
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(ShownTexts(), Texts{"Unrecognized file data."});
}

TEST_F(HostDialogTest, AlertSettingsChangeOnlyOnOkAndSurviveUnticking) {
  CMonitorEditDlg dialog;
  dialog.SetValues(SomeHost());
  auto* settings = Control<QPushButton>(&dialog, 1122);
  // Cancel keeps the given 45 seconds, and OK takes the typed 30.
  for (bool ok : {false, true}) {
    test::OnNextModal([&](QDialog* message) {
      EXPECT_EQ(message->windowTitle(), "Message Setting");
      Control<QLineEdit>(message, 1128)->setText("30");
      ok ? message->accept() : message->reject();
    });
    settings->click();
    EXPECT_EQ(dialog.Values().messageBox.sec, ok ? 30 : 45);
  }
  auto* message = Control<QCheckBox>(&dialog, 1121);
  message->click();
  // Unticking the box disables its Settings button but keeps the settings. When the box is ticked
  // again, the dialog still shows 30.
  EXPECT_FALSE(settings->isEnabled());
  message->click();
  test::OnNextModal([&](QDialog* box) {
    EXPECT_EQ(Control<QLineEdit>(box, 1128)->text(), "30");
    box->reject();
  });
  settings->click();
  dialog.accept();
  EXPECT_EQ(dialog.Values().messageBox.sec, 30);
  EXPECT_EQ(dialog.Values().messageAlert, 1);
}

}  // namespace
}  // namespace kestrelon
