#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>

#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/dialogs/HostDialog.h"

namespace kestrelon {
namespace {

using test::Control;

// Each kind's check box and Settings button in both forms of the host
// dialog, and its switch in the host record.
struct KindBoxes {
  const char* text;
  int addCheck, addButton, editCheck, editButton;
  int HostRecord::*on;
};

const KindBoxes kKindBoxes[] = {
    {"A&udible", 1033, 1034, 1107, 1108, &HostRecord::audibleAlert},
    {"&Message", 1047, 1048, 1121, 1122, &HostRecord::messageAlert},
    {"E-mai&l", 1064, 1065, 1138, 1139, &HostRecord::emailAlert},
    {"&File", 1078, 1079, 1152, 1153, &HostRecord::fileAlert},
    {"Notifi&cation", 1447, 1448, 1447, 1448, &HostRecord::notificationAlert},
    {"Push", 1650, 1651, 1650, 1651, &HostRecord::pushAlert},
};

HostRecord OnlyKindOn(int HostRecord::*on) {
  HostRecord h;
  h.name = "gateway";
  h.interval = 10;
  h.timeout = 5;
  h.packetSize = 32;
  h.email = {"mail.example", "me@example", "you@example", "", "", {1, 3, 5}};
  h.file = {"/bin/true", "", "", 0, {1, 3, 5}};
  h.push.url = "https://ntfy.example/ops";
  h.*on = 1;
  return h;
}

// Edit shows each kind's switch on its own box, enables only its Settings
// button, and gives back the switch as the box leaves it.
TEST(HostDialogKinds, EachKindHasItsBoxAndButtonInBothForms) {
  ScopedMessageBoxAnswers answers;
  for (const KindBoxes& kind : kKindBoxes) {
    CMonitorAddDlg add;
    EXPECT_EQ(Control<QCheckBox>(&add, kind.addCheck)->text(), kind.text);
    EXPECT_NE(Control<QPushButton>(&add, kind.addButton), nullptr) << kind.text;

    CMonitorEditDlg edit;
    edit.SetValues(OnlyKindOn(kind.on));
    for (const KindBoxes& other : kKindBoxes) {
      const bool same = &other == &kind;
      EXPECT_EQ(Control<QCheckBox>(&edit, other.editCheck)->isChecked(), same)
          << kind.text << " / " << other.text;
      EXPECT_EQ(Control<QPushButton>(&edit, other.editButton)->isEnabled(), same)
          << kind.text << " / " << other.text;
    }
    edit.accept();
    ASSERT_EQ(edit.result(), QDialog::Accepted) << kind.text;
    EXPECT_EQ(edit.Values(), OnlyKindOn(kind.on)) << kind.text;

    CMonitorEditDlg off;
    off.SetValues(OnlyKindOn(kind.on));
    Control<QCheckBox>(&off, kind.editCheck)->click();
    off.accept();
    EXPECT_EQ(off.Values().*kind.on, 0) << kind.text;
  }
}

}  // namespace
}  // namespace kestrelon
