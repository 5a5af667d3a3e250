// OK, Cancel and Apply read as the dialogs have them whatever the desktop's
// theme would make of them: a theme's "&Cancel" takes Alt+C from "&Close
// after". CTest runs these also on a display under the GNOME desktop's theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "tests/ui/options/NoColumns.h"
#include "ui/dialogs/AlertSettingsDialogs.h"
#include "ui/dialogs/HostDialog.h"
#include "ui/options/OptionsSheets.h"

namespace kestrelon {
namespace {

using test::Control;
using test::NoColumns;

TEST(DialogButtons, ReadOkCancelAndApplyWhateverTheTheme) {
  HostDefaults defaults;
  NoColumns columns;
  struct Case {
    std::function<std::unique_ptr<QDialog>()> make;
    bool hasApply;
  };
  const Case cases[] = {
      {[] { return std::make_unique<CMonitorAddDlg>(); }, false},
      {[] { return std::make_unique<CMonitorEditMessageSettingsDlg>(); }, false},
      {[] { return std::make_unique<CMonitorAddEmailSettingsDlg>(); }, false},
      {[&] { return std::make_unique<CMonitorOptionsSheet>(nullptr, defaults, columns); }, true},
      {[&] { return std::make_unique<CEventsOptionsSheet>(nullptr, columns); }, true},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<QDialog> dialog = c.make();
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    EXPECT_EQ(Control<QPushButton>(dialog.get(), 1)->text(), "OK");
    EXPECT_EQ(Control<QPushButton>(dialog.get(), 2)->text(), "Cancel");
    if (c.hasApply) {
      EXPECT_EQ(Control<QPushButton>(dialog.get(), 12321)->text(), "&Apply");
    }
  }
}

TEST(DialogButtons, AltCTicksCloseAfter) {
  CMonitorAddMessageSettingsDlg dialog;
  dialog.SetValues({0, "", 0, 1, 30, {1, 1, 1}});  // closing manually
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  QTest::keyClick(&dialog, Qt::Key_C, Qt::AltModifier);
  QTest::qWait(300);  // a mnemonic clicks with a short animation
  EXPECT_TRUE(Control<QRadioButton>(&dialog, 1052)->isChecked());
  EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
}  // namespace kestrelon
