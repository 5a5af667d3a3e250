/*
 * Tests CMonitorOptionsSheet and CEventsOptionsSheet end to end: each test opens a fresh sheet on
 * the fixture's defaults_ and columns_, moves between pages through the tab bar, drives controls
 * by id, and then checks what OK, Apply, Cancel or "Use Default" left in defaults_ and in the
 * columns. CustomDefaults sets values away from the factory ones, so a reset or a stray write is
 * visible in a full comparison. The fixture turns sound recording on for its lifetime so that
 * sound requests made by a page's Test button can be taken and checked. Further tests cover
 * validation when a page is left, alert switches gating empty fields, TCP/IP, recovery and
 * notification pages, Show Fields column widths and keyboard navigation.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <memory>

#include "desktop/Sound.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/dialogs/EchoGroup.h"
#include "ui/options/OptionsSheets.h"

namespace kestrelon {
namespace {

using test::Control;
using test::ShownTexts;
using Texts = std::vector<std::string>;

// Keeps each column's width and hide width in plain public vectors, so tests copy and compare them
// before and after a sheet; a column's title is its index as text.
class FakeColumns : public ColumnAccess {
 public:
  FakeColumns(std::vector<int> widths, std::vector<int> hideWidths)
      : widths_(std::move(widths)), hide_(std::move(hideWidths)) {}
  int ColumnCount() const override { return static_cast<int>(widths_.size()); }
  QString Title(int column) const override { return QString::number(column); }
  int Width(int column) const override { return widths_[column]; }
  void SetWidth(int column, int width) override { widths_[column] = width; }
  int HideWidth(int column) const override { return hide_[column]; }
  void SetHideWidth(int column, int width) override { hide_[column] = width; }

  std::vector<int> widths_;
  std::vector<int> hide_;
};

// The monitor list as a fresh installation shows it.
FakeColumns FactoryMonitorColumns() {
  // 21 columns; in each, exactly one of width and hide width is nonzero: a shown column has width
  // and no hide width, a hidden one has width 0 and keeps the width to show it at.
  return FakeColumns({120, 0, 0, 150, 120, 130, 60, 0, 0, 0, 60, 60, 60, 60, 0, 0, 0, 0, 0, 0, 0},
                     {0, 50, 60, 0, 0, 0, 0, 60, 70, 60, 0, 0, 0, 0, 130, 70, 70, 50, 80, 80, 90});
}

HostDefaults CustomDefaults() {
  // Values picked to differ from the factory ones set in the "Use Default" test, e.g. timeout 9
  // against 5 and IPv6 against any.
  HostDefaults d;
  d.timeout = 9;
  d.packetSize = 100;
  d.retries = 1;
  d.addressFamily = Ipv6Only;
  d.audible = {1, "/s/a.wav", 1, {4, 5, 6}};
  d.messageBox = {3, "custom", 0, 1, 99, {7, 8, 9}};
  d.emailAlert = 1;
  d.email = {"smtp.x", "me@x", "you@x", "subj", "body", {10, 11, 12}};
  d.email.serverPort = 2525;
  d.email.security = SecurityStartTls;
  d.fileAlert = 1;
  d.file = {"/bin/true", "-a", "/tmp", 2, {13, 14, 15}};
  d.recovery = {1, 0};
  d.echoes = 3;
  d.echoSpacing = 300;
  d.slowAbove = 250;
  d.lossAbove = 30;
  d.slowChecks = 2;
  return d;
}

class OptionsSheetTest : public ::testing::Test {
 protected:
  // Recording stays on for the fixture's life so that the looping-sound test can take the requests
  // after the sheet is destroyed.
  OptionsSheetTest() { Sound::SetRecording(true); }
  ~OptionsSheetTest() override { Sound::SetRecording(false); }

  std::unique_ptr<CMonitorOptionsSheet> OpenMonitorSheet() {
    auto sheet = std::make_unique<CMonitorOptionsSheet>(nullptr, defaults_, columns_);
    sheet->show();
    return sheet;
  }
  static void SelectPage(PropertySheet& sheet, int index) {
    sheet.findChild<QTabBar*>()->setCurrentIndex(index);
  }
  static int CurrentPage(PropertySheet& sheet) {
    return sheet.findChild<QTabBar*>()->currentIndex();
  }

  ScopedMessageBoxAnswers answers_;
  HostDefaults defaults_ = CustomDefaults();
  FakeColumns columns_ = FactoryMonitorColumns();
};

// With no edits, Apply starts disabled and OK must write back exactly the defaults and columns it
// was given.
TEST_F(OptionsSheetTest, OkRightAfterOpeningChangesNothing) {
  const FakeColumns before = columns_;
  auto sheet = OpenMonitorSheet();
  EXPECT_EQ(sheet->windowTitle(), "Options");
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  sheet->accept();
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_EQ(defaults_, CustomDefaults());
  EXPECT_EQ(columns_.widths_, before.widths_);
  EXPECT_EQ(columns_.hide_, before.hide_);
}

// Each case: the page, the bad edit, the expected message, the id that must get focus, and a field
// whose text after the check is compared.
TEST_F(OptionsSheetTest, LeavingAPageWithABadValueKeepsIt) {
  struct Case {
    int page;
    std::function<void(QWidget*)> edit;
    std::string message;
    int focused;
    int cleanedField;
    QString cleaned;
  };
  // One case trims and joins the server text " mail host .x " into "mailhost.x" even though the
  // error is on the blank sender; blank file fields are cleaned to empty.
  const Case cases[] = {
      {1, [](QWidget* s) { Control<QLineEdit>(s, 1170)->setText("0"); },
       "Please enter an integer between 1 and 20.", 1170, 1170, "0"},
      {1, [](QWidget* s) { Control<QLineEdit>(s, 1716)->setText("100"); },
       "Please enter an integer between 0 and 99.", 1716, 1716, "100"},
      {2,
       [](QWidget* s) {
         Control<QRadioButton>(s, 1178)->click();
         Control<QLineEdit>(s, 1179)->setText("   ");
       },
       "Unrecognized file data.", 1179, 1179, ""},
      {4,
       [](QWidget* s) {
         Control<QLineEdit>(s, 1206)->setText(" mail host .x ");
         Control<QLineEdit>(s, 1207)->setText(" ");
       },
       "Unrecognized sender data.", 1207, 1206, "mailhost.x"},
      {5, [](QWidget* s) { Control<QLineEdit>(s, 1219)->setText("  "); }, "Unrecognized file data.",
       1219, 1219, ""},
      {3,
       [](QWidget* s) {
         Control<QRadioButton>(s, 1193)->click();
         Control<QLineEdit>(s, 1195)->setText("601");
       },
       "Please enter an integer between 1 and 600.", 1195, 1195, "601"},
  };
  for (const Case& c : cases) {
    auto sheet = OpenMonitorSheet();
    SelectPage(*sheet, c.page);
    c.edit(sheet.get());
    EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
    SelectPage(*sheet, 0);
    // Leaving is refused, so the sheet stays on the page with the bad value.
    EXPECT_EQ(CurrentPage(*sheet), c.page);
    EXPECT_EQ(ShownTexts(), Texts{c.message});
    // Focus lands on the offending field, found through its object name being its id.
    EXPECT_EQ(sheet->focusWidget()->objectName(), QString::number(c.focused));
    EXPECT_EQ(Control<QLineEdit>(sheet.get(), c.cleanedField)->text(), c.cleaned);
    sheet->accept();  // OK runs the same check first
    EXPECT_NE(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(ShownTexts(), Texts{c.message});
    sheet->reject();
    // Neither the refused OK nor the reject changed the defaults.
    EXPECT_EQ(defaults_, CustomDefaults());
  }
}

// Empty addresses or file trap the sheet only while new hosts would use them;
// their Test still asks for them.
TEST_F(OptionsSheetTest, EmptyAlertFieldsAreRefusedOnlyWhereNewHostsUseTheAlert) {
  // Each case: the page, its switch, its Test button, the fields emptied, the message, and how the
  // expected defaults change.
  struct Case {
    int page, on, test;
    std::vector<int> emptied;
    std::string message;
    std::function<void(HostDefaults&)> expect;
  };
  const Case cases[] = {
      {4, 1470, 1217, {1206, 1207, 1208}, "Unrecognized server data.",
       [](HostDefaults& d) {
         d.emailAlert = 0;
         d.email.server = d.email.sender = d.email.recipient = "";
       }},
      {5, 1471, 1230, {1219, 1221, 1222}, "Unrecognized file data.",
       [](HostDefaults& d) {
         d.fileAlert = 0;
         d.file.file = d.file.parameters = d.file.startIn = "";
       }},
  };
  for (const Case& c : cases) {
    defaults_ = CustomDefaults();
    auto sheet = OpenMonitorSheet();
    SelectPage(*sheet, 1);
    // This timeout edit must still land once the page is left, showing that switching off lets OK
    // apply every page.
    Control<QLineEdit>(sheet.get(), 1170)->setText("12");  // a change elsewhere to keep
    SelectPage(*sheet, c.page);
    auto* on = Control<QCheckBox>(sheet.get(), c.on);
    ASSERT_TRUE(on->isChecked());
    // A single space counts as empty, as the expected defaults with "" show.
    for (int field : c.emptied) Control<QLineEdit>(sheet.get(), field)->setText(" ");
    SelectPage(*sheet, 0);
    EXPECT_EQ(CurrentPage(*sheet), c.page) << "switched on: refused";
    EXPECT_EQ(ShownTexts(), Texts{c.message});

    // Turning the switch off is what makes the empty fields acceptable.
    on->click();
    Control<QPushButton>(sheet.get(), c.test)->click();
    EXPECT_EQ(ShownTexts(), Texts{c.message}) << "Test still wants the fields";
    SelectPage(*sheet, 0);
    EXPECT_EQ(CurrentPage(*sheet), 0) << "switched off: the page can be left";
    EXPECT_TRUE(ShownTexts().empty());
    sheet->accept();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    HostDefaults expected = CustomDefaults();
    expected.timeout = 12;
    // Expected: the switch off, the emptied fields stored as "", and the timeout edit from page 1.
    c.expect(expected);
    EXPECT_EQ(defaults_, expected) << "page " << c.page;
  }
}

// Each "Use Default" button resets only the fields of its own page; everything else keeps the
// custom values.
TEST_F(OptionsSheetTest, UseDefaultSetsTheFactoryValuesAndLeavesTheUsersOwn) {
  const HostDefaults factory = HostDefaults::Factory();
  struct Case {
    int page;
    int button;
    std::function<void(HostDefaults&)> expect;
  };
  const Case cases[] = {
      {1, 1176,
       [&](HostDefaults& d) {
         d.timeout = 5;
         d.packetSize = 32;
         d.retries = 3;
         d.addressFamily = 0;  // any
         d.echoes = 5;
         d.echoSpacing = 200;
         d.slowAbove = d.lossAbove = 0;  // off
         d.slowChecks = 3;
       }},
      {2, 1189,
       [&](HostDefaults& d) {
         d.audible = {0, "", 0, {1, 1, 100}};
       }},
      {3, 1205,
       [&](HostDefaults& d) {
         d.messageBox = {0, "", 1, 0, 30, {1, 3, 5}};
       }},
      {4, 1218,
       [&](HostDefaults& d) {
         d.emailAlert = 0;
         d.email.subject.clear();
         d.email.message.clear();
         d.email.emailSchedule = {1, 3, 5};
       }},
      {5, 1231,
       [&](HostDefaults& d) {
         d.fileAlert = 0;
         d.file.mode = 0;
         d.file.fileSchedule = {1, 3, 5};
       }},
  };
  for (const Case& c : cases) {
    defaults_ = CustomDefaults();
    auto sheet = OpenMonitorSheet();
    SelectPage(*sheet, c.page);
    Control<QPushButton>(sheet.get(), c.button)->click();
    EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
    sheet->ApplyButton()->click();
    // Apply clears the changed state, so the button goes disabled again.
    EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
    HostDefaults expected = CustomDefaults();
    c.expect(expected);
    EXPECT_EQ(defaults_, expected) << "page " << c.page;
    // Cancel after Apply keeps what Apply already wrote.
    sheet->reject();
    EXPECT_EQ(defaults_, expected);
  }
  // The table above is the factory table.
  HostDefaults all = CustomDefaults();
  // Running every case's expectation on one copy brings back the factory values of all pages at
  // once.
  for (const Case& c : cases) c.expect(all);
  EXPECT_EQ(all.audible, factory.audible);
  EXPECT_EQ(all.messageBox, factory.messageBox);
  EXPECT_EQ(all.timeout, factory.timeout);
  EXPECT_EQ(all.addressFamily, factory.addressFamily);
  EXPECT_EQ(EchoValues::Of(all), EchoValues::Of(factory));
}

// The echo fields of new hosts: shown from the defaults, kept on Apply.
TEST_F(OptionsSheetTest, EchoesAndSlowThresholdsOfNewHostsAreSetOnTheTcpIpPage) {
  auto sheet = OpenMonitorSheet();
  SelectPage(*sheet, 1);
  // The custom defaults for echoes, echo spacing, slow threshold, loss threshold and slow checks,
  // in fields 1710 to 1718 at steps of 2.
  const char* shown[] = {"3", "300", "250", "30", "2"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Control<QLineEdit>(sheet.get(), 1710 + 2 * i)->text(), shown[i]) << 1710 + 2 * i;
  for (int i = 0; i < 5; ++i)
    Control<QLineEdit>(sheet.get(), 1710 + 2 * i)->setText(QString::number(10 + i));
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled()) << "an edit marks the sheet changed";
  sheet->ApplyButton()->click();
  EXPECT_EQ(EchoValues::Of(defaults_), (EchoValues{10, 11, 12, 13, 14}));
}

TEST_F(OptionsSheetTest, IpVersionOfNewHostsIsChosenOnTheTcpIpPage) {
  auto sheet = OpenMonitorSheet();
  SelectPage(*sheet, 1);
  auto* family = Control<QComboBox>(sheet.get(), 1241);
  // The third item shows the custom defaults' IPv6.
  EXPECT_EQ(family->currentText(), "IPv6") << "the defaults' own";
  EXPECT_EQ(family->count(), 3);
  EXPECT_EQ(family->itemText(0), "Any");
  EXPECT_EQ(family->itemText(1), "IPv4");
  // Index 1 is IPv4, so Apply must store Ipv4Only.
  family->setCurrentIndex(1);
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  sheet->ApplyButton()->click();
  EXPECT_EQ(defaults_.addressFamily, Ipv4Only);
  sheet->reject();
}

TEST_F(OptionsSheetTest, NewHostsSignInAsTheEmailPageSays) {
  auto sheet = OpenMonitorSheet();
  SelectPage(*sheet, 4);
  auto* signIn = Control<QCheckBox>(sheet.get(), 1425);
  auto* userName = Control<QLineEdit>(sheet.get(), 1426);
  auto* password = Control<QLineEdit>(sheet.get(), 1427);
  ASSERT_TRUE(signIn && userName && password);
  EXPECT_EQ(signIn->text(), "Sign &in");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  // The user name stays disabled until Sign in is ticked.
  EXPECT_FALSE(userName->isEnabled());
  signIn->setChecked(true);
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  // Surrounding spaces are trimmed before storing, as the expected "monitor" shows.
  userName->setText(" monitor ");
  sheet->accept();
  HostDefaults expected = CustomDefaults();
  expected.email.signIn = 1;
  expected.email.userName = "monitor";
  EXPECT_EQ(defaults_, expected);
}

TEST_F(OptionsSheetTest, CancelKeepsTheDefaultsAndApplyOnlyShownPages) {
  auto sheet = OpenMonitorSheet();
  SelectPage(*sheet, 1);
  Control<QLineEdit>(sheet.get(), 1170)->setText("12");
  // Cancel drops the unapplied timeout.
  sheet->reject();
  EXPECT_EQ(defaults_, CustomDefaults());

  sheet = OpenMonitorSheet();
  SelectPage(*sheet, 3);
  Control<QPlainTextEdit>(sheet.get(), 1191)->setPlainText("new text");
  SelectPage(*sheet, 1);
  Control<QLineEdit>(sheet.get(), 1170)->setText("12");
  // Edits on both pages visited, 3 and 1, are written by OK.
  sheet->accept();
  HostDefaults expected = CustomDefaults();
  expected.timeout = 12;
  expected.messageBox.text = "new text";
  EXPECT_EQ(defaults_, expected);
}

TEST_F(OptionsSheetTest, RecoveryPageEditsTheRecoveryDefaults) {
  auto sheet = OpenMonitorSheet();
  EXPECT_EQ(sheet->findChild<QTabBar*>()->tabText(8), "Recovery");
  SelectPage(*sheet, 8);
  auto* notify = Control<QCheckBox>(sheet.get(), 1436);
  auto* inARow = Control<QCheckBox>(sheet.get(), 1437);
  // CustomDefaults sets recovery to {1, 0}, which these two boxes show.
  EXPECT_TRUE(notify->isChecked());
  EXPECT_FALSE(inARow->isChecked());
  inARow->click();
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  sheet->ApplyButton()->click();
  EXPECT_EQ(defaults_.recovery, (RecoverySettings{1, 1}));
  // 1438 resets the page to the factory {0, 0}, which OK then stores.
  Control<QPushButton>(sheet.get(), 1438)->click();
  sheet->accept();
  EXPECT_EQ(defaults_.recovery, (RecoverySettings{0, 0})) << "factory: off";
}

TEST_F(OptionsSheetTest, NotificationPageEditsTheNotificationDefaults) {
  auto sheet = OpenMonitorSheet();
  EXPECT_EQ(sheet->findChild<QTabBar*>()->tabText(6), "Notification");
  SelectPage(*sheet, 6);
  auto* on = Control<QCheckBox>(sheet.get(), 1461);
  // CustomDefaults leaves the notification switch off.
  EXPECT_FALSE(on->isChecked());
  on->click();
  Control<QLineEdit>(sheet.get(), 1462)->setText("4");
  Control<QLineEdit>(sheet.get(), 1464)->setText("1");
  Control<QLineEdit>(sheet.get(), 1466)->setText("0");
  sheet->accept();
  // A refused OK leaves the result Rejected and the sheet open for a second try.
  EXPECT_EQ(sheet->result(), QDialog::Rejected) << "0 alerts is refused";
  Control<QLineEdit>(sheet.get(), 1466)->setText("7");
  sheet->accept();
  EXPECT_EQ(defaults_.notificationAlert, 1);
  EXPECT_EQ(defaults_.notification.notificationSchedule, (AlertSchedule{4, 1, 7}));
  // The factory schedule differs from {4, 1, 7}, so the stored values can only come from the typed
  // ones.
  EXPECT_EQ(HostDefaults::Factory().notification.notificationSchedule, (AlertSchedule{1, 1, 100}));
}

TEST_F(OptionsSheetTest, ClosingTheSheetStopsALoopingTestSound) {
  auto sheet = OpenMonitorSheet();
  SelectPage(*sheet, 2);
  auto* test = Control<QPushButton>(sheet.get(), 1188);
  // The Test button starts the custom audible file looping and turns into a stop button.
  test->click();
  EXPECT_EQ(test->text(), "&Stop Sound");
  // Destroying the sheet must send a Stop request; exactly two requests, start then stop, are
  // expected.
  sheet.reset();
  const auto requests = Sound::TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/s/a.wav");
  EXPECT_TRUE(requests[0].loop);
  EXPECT_EQ(requests[1].kind, Sound::Request::Stop);
}

// --- Show Fields

std::vector<bool> Ticks(QWidget* sheet, int listId) {
  // One entry per list row, true where the row is ticked.
  std::vector<bool> ticks;
  auto* list = Control<QListWidget>(sheet, listId);
  for (int row = 0; row < list->count(); ++row)
    ticks.push_back(list->item(row)->checkState() == Qt::Checked);
  return ticks;
}

TEST_F(OptionsSheetTest, DeselectAllHidesEveryColumnAndSelectAllBringsThemBack) {
  // Six event columns: four shown, and two hidden with hide widths 50 and 60.
  FakeColumns events({130, 100, 0, 0, 150, 120}, {0, 0, 50, 60, 0, 0});
  const FakeColumns before = events;
  auto run = [&](int button) {
    CEventsOptionsSheet sheet(nullptr, events);
    sheet.show();
    Control<QPushButton>(&sheet, button)->click();
    sheet.accept();
  };
  // Deselect All moves each shown width into the hide width and zeroes the width; hidden columns
  // keep their hide widths.
  run(1234);
  EXPECT_EQ(events.widths_, std::vector<int>(6, 0));
  EXPECT_EQ(events.hide_, (std::vector<int>{130, 100, 50, 60, 150, 120}));
  {
    CEventsOptionsSheet reopened(nullptr, events);
    reopened.show();
    // A sheet opened on the hidden columns shows every row unticked.
    EXPECT_EQ(Ticks(&reopened, 1232), std::vector<bool>(6, false));
  }
  // Select All restores each column at its hide width, giving back the original widths.
  run(1233);
  EXPECT_EQ(events.widths_, (std::vector<int>{130, 100, 50, 60, 150, 120}));
}

TEST_F(OptionsSheetTest, ShowFieldsFollowsTheWidthsAndKeepsHideWidths) {
  // A column shut by dragging has width 0 and so opens unticked, with 80 kept to show it at.
  columns_.widths_[0] = 0;  // dragged shut by the user
  columns_.hide_[0] = 80;
  auto sheet = OpenMonitorSheet();
  std::vector<bool> ticks = Ticks(sheet.get(), 1166);
  EXPECT_FALSE(ticks[0]);
  EXPECT_FALSE(ticks[1]);
  EXPECT_TRUE(ticks[3]);
  auto* list = Control<QListWidget>(sheet.get(), 1166);
  list->item(0)->setCheckState(Qt::Checked);
  // Unticking a column already hidden must keep its hide width of 60.
  list->item(2)->setCheckState(Qt::Unchecked);  // already hidden
  // Unticking a shown column moves its width of 150 into the hide width.
  list->item(3)->setCheckState(Qt::Unchecked);
  ASSERT_EQ(list->count(), 21);
  EXPECT_EQ(list->item(20)->text(), "Paused");
  EXPECT_FALSE(ticks[20]) << "hidden at first";
  const QStringList echoRows = {"Address", "RTT", "Avg RTT", "Loss"};
  for (int row = 14; row < 18; ++row) {
    EXPECT_EQ(list->item(row)->text(), echoRows[row - 14]);
    EXPECT_FALSE(ticks[static_cast<std::size_t>(row)]) << "hidden at first";
  }
  // Ticking RTT must show it at its hide width of 70.
  list->item(15)->setCheckState(Qt::Checked);
  EXPECT_TRUE(sheet->ApplyButton()->isEnabled());
  sheet->accept();
  EXPECT_EQ(columns_.widths_[15], 70) << "the RTT column shown at its hide width";
  // Column 0 comes back at the 80 kept for it.
  EXPECT_EQ(columns_.widths_[0], 80);
  EXPECT_EQ(columns_.widths_[2], 0);
  EXPECT_EQ(columns_.hide_[2], 60);
  EXPECT_EQ(columns_.widths_[3], 0);
  EXPECT_EQ(columns_.hide_[3], 150);
}

TEST_F(OptionsSheetTest, UseDefaultOnFactoryColumnsChangesNoTick) {
  auto sheet = OpenMonitorSheet();
  const std::vector<bool> before = Ticks(sheet.get(), 1166);
  // On factory columns, "Use Default" changes no tick and marks nothing changed, so Apply stays
  // disabled.
  Control<QPushButton>(sheet.get(), 1169)->click();
  EXPECT_EQ(Ticks(sheet.get(), 1166), before);
  EXPECT_FALSE(sheet->ApplyButton()->isEnabled());
  Control<QPushButton>(sheet.get(), 1168)->click();
  // After button 1168, "Use Default" again gives back the factory ticks.
  Control<QPushButton>(sheet.get(), 1169)->click();
  EXPECT_EQ(Ticks(sheet.get(), 1166), before);
}

TEST_F(OptionsSheetTest, KeysSwitchPagesAndTabGoesFromTheTabsIntoThePageThenToTheButtons) {
  auto sheet = OpenMonitorSheet();
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
  QTabBar* tabs = sheet->findChild<QTabBar*>();
  const int last = tabs->count() - 1;
  struct Step {
    QKeyCombination keys;
    int page;
  };
  // Ctrl+Tab and Ctrl+PageDown go forward, Ctrl+Shift+Backtab and Ctrl+PageUp go back; PageUp from
  // the first page wraps to the last and Tab from the last wraps to the first.
  const Step steps[] = {
      {Qt::CTRL | Qt::Key_Tab, 1},
      {Qt::CTRL | Qt::Key_PageDown, 2},
      {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 1},
      {Qt::CTRL | Qt::Key_PageUp, 0},
      {Qt::CTRL | Qt::Key_PageUp, last},
      {Qt::CTRL | Qt::Key_Tab, 0},
  };
  for (const Step& step : steps) {
    QTest::keyClick(sheet.get(), step.keys.key(), step.keys.keyboardModifiers());
    EXPECT_EQ(CurrentPage(*sheet), step.page) << "after key " << step.keys.key();
  }

  SelectPage(*sheet, 1);  // TCP/IP: its first field follows the tabs
  auto* timeout = Control<QLineEdit>(sheet.get(), 1170);
  tabs->setFocus();
  // Tab from the tab bar enters the page at its first field, the timeout, and Backtab returns to
  // the tabs.
  QTest::keyClick(tabs, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), timeout);
  QTest::keyClick(timeout, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), tabs);
  QWidget* page = timeout;
  while (page && !qobject_cast<PropertyPage*>(page)) page = page->parentWidget();
  ASSERT_NE(page, nullptr);
  timeout->setFocus();
  // At most 20 presses, so a focus loop inside the page ends the test instead of hanging it.
  for (int i = 0; i < 20 && page->isAncestorOf(QApplication::focusWidget()); ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // Leaving the page's last field by Tab must reach OK, id 1, before any other button.
  EXPECT_EQ(QApplication::focusWidget(), Control<QPushButton>(sheet.get(), 1))
      << "after the page comes OK";
}

}  // namespace
}  // namespace kestrelon
