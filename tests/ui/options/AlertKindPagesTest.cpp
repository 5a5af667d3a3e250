/*
 * Checks every alert-kind page of the options sheet with one loop over kKindPages: on open the
 * page shows the kind's factory schedule, OK writes typed values into the HostDefaults the sheet
 * edits, and "Use Default" restores the factory schedule and switch while leaving every other
 * default alone. Each row of the table carries the tab, the control ids and two accessors into
 * HostDefaults, so the loop can read and overwrite the right field for each kind. Defaults()
 * supplies the fields that switching a kind on requires, so OK is not refused.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <memory>

#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "tests/ui/options/NoColumns.h"
#include "ui/options/OptionsSheets.h"

namespace kestrelon {
namespace {

using test::Control;

// Each kind's page of the defaults sheet as users know it: its tab, its
// dialog id, the first field of its schedule (the others at +2 and +4), its
// switch for new hosts (0: none), its "Use Default" button, and where the
// defaults keep what it edits.
struct KindPage {
  int tab;
  const char* title;
  int pageId;
  int scheduleId;
  int switchId;
  int useDefaultId;
  // The factory schedule is both what a freshly opened page shows and what "Use Default" must
  // bring back.
  AlertSchedule factorySchedule;
  // Returns a reference so the test can compare the stored schedule and also overwrite it in its
  // own copy.
  AlertSchedule& (*schedule)(HostDefaults& d);
  // Yields null for kinds without a switch (switchId 0), so the loop skips the switch checks for
  // Audible and Message.
  int* (*on)(HostDefaults& d);
};

// Rows follow the tab order 2 to 7; Notification is the only kind with {1, 1, 100} besides
// Audible, the rest use {1, 3, 5}.
const KindPage kKindPages[] = {
    {2, "Audible", 116, 1182, 0, 1189, {1, 1, 100},
     [](HostDefaults& d) -> AlertSchedule& { return d.audible.audibleSchedule; },
     [](HostDefaults&) -> int* { return nullptr; }},
    {3, "Message", 117, 1198, 0, 1205, {1, 3, 5},
     [](HostDefaults& d) -> AlertSchedule& { return d.messageBox.messageSchedule; },
     [](HostDefaults&) -> int* { return nullptr; }},
    {4, "E-mail", 118, 1211, 1470, 1218, {1, 3, 5},
     [](HostDefaults& d) -> AlertSchedule& { return d.email.emailSchedule; },
     [](HostDefaults& d) { return &d.emailAlert; }},
    {5, "File", 119, 1224, 1471, 1231, {1, 3, 5},
     [](HostDefaults& d) -> AlertSchedule& { return d.file.fileSchedule; },
     [](HostDefaults& d) { return &d.fileAlert; }},
    {6, "Notification", 1460, 1462, 1461, 1468, {1, 1, 100},
     [](HostDefaults& d) -> AlertSchedule& { return d.notification.notificationSchedule; },
     [](HostDefaults& d) { return &d.notificationAlert; }},
    {7, "Push", 1652, 1670, 1653, 1654, {1, 3, 5},
     [](HostDefaults& d) -> AlertSchedule& { return d.push.pushSchedule; },
     [](HostDefaults& d) { return &d.pushAlert; }},
};

// Factory defaults with what switching the e-mail and file on asks for.
HostDefaults Defaults() {
  // Starts from the factory values so each page opens showing its factory schedule.
  HostDefaults d = HostDefaults::Factory();
  d.email.server = "smtp.x";
  d.email.sender = "me@x";
  d.email.recipient = "you@x";
  d.file.file = "/bin/true";
  d.push.url = "https://ntfy.example/ops";
  return d;
}

class AlertKindPagesTest : public ::testing::Test {
 protected:
  // The tab title is checked before switching, so a shifted tab index fails here instead of
  // silently testing another page.
  std::unique_ptr<CMonitorOptionsSheet> Open(const KindPage& page) {
    auto sheet = std::make_unique<CMonitorOptionsSheet>(nullptr, defaults_, columns_);
    sheet->show();
    auto* tabs = sheet->findChild<QTabBar*>();
    EXPECT_EQ(tabs->tabText(page.tab), page.title);
    tabs->setCurrentIndex(page.tab);
    return sheet;
  }
  // Fills the three schedule fields in the order firstAfter, every, alerts, at scheduleId, +2 and
  // +4.
  static void TypeSchedule(QWidget* sheet, const KindPage& page, const AlertSchedule& s) {
    Control<QLineEdit>(sheet, page.scheduleId)->setText(QString::number(s.firstAfter));
    Control<QLineEdit>(sheet, page.scheduleId + 2)->setText(QString::number(s.every));
    Control<QLineEdit>(sheet, page.scheduleId + 4)->setText(QString::number(s.alerts));
  }

  ScopedMessageBoxAnswers answers_;
  HostDefaults defaults_ = Defaults();
  test::NoColumns columns_;
};

// The one page type shows each kind's defaults, writes them back on OK, and
// puts the factory's back on "Use Default".
TEST_F(AlertKindPagesTest, EachKindsPageEditsItsDefaultsAndPutsTheFactorysBack) {
  for (const KindPage& page : kKindPages) {
    // Resets the defaults for every kind so one round's edits cannot leak into the next.
    defaults_ = Defaults();
    auto sheet = Open(page);
    ASSERT_NE(Control<QWidget>(sheet.get(), page.pageId), nullptr) << page.title;
    // Only the middle field is compared; it is enough to tell the two factory schedules apart (1
    // against 3).
    EXPECT_EQ(Control<QLineEdit>(sheet.get(), page.scheduleId + 2)->text().toUInt(),
              page.factorySchedule.every)
        << page.title;
    // 9, 8 and 7 differ from every factory schedule in each field, so a field that is not written
    // back shows up.
    TypeSchedule(sheet.get(), page, {9, 8, 7});
    // Clicking turns the switch from its factory 0 to 1; the e-mail, file and push fields filled
    // by Defaults() keep OK from refusing that.
    if (page.switchId) Control<QCheckBox>(sheet.get(), page.switchId)->click();
    sheet->accept();
    ASSERT_EQ(sheet->result(), QDialog::Accepted) << page.title;
    EXPECT_EQ(page.schedule(defaults_), (AlertSchedule{9, 8, 7})) << page.title;
    if (int* on = page.on(defaults_)) {
      EXPECT_EQ(*on, 1) << page.title;
    }

    // Snapshot after the first OK, so the final comparison isolates what "Use Default" changed.
    HostDefaults others = defaults_;
    sheet = Open(page);
    Control<QPushButton>(sheet.get(), page.useDefaultId)->click();
    sheet->accept();
    EXPECT_EQ(page.schedule(defaults_), page.factorySchedule) << page.title;
    if (int* on = page.on(defaults_)) {
      EXPECT_EQ(*on, 0) << page.title;
    }
    // Applies the expected reset by hand to the snapshot; full equality then shows "Use Default"
    // touched only this kind's schedule and switch.
    page.schedule(others) = page.factorySchedule;
    if (int* on = page.on(others)) *on = 0;
    EXPECT_EQ(defaults_, others) << page.title << ": nothing else changes";
  }
}

}  // namespace
}  // namespace kestrelon
