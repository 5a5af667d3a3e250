/*
 * Checks the shared dialog controls. RemoveSpaces and TrimSpaces act only on plain spaces.
 * NumberField keeps to digits and keeps its value within its range when SpinButtons or the arrow
 * keys step it. Browse buttons fill their field from the hooked file dialog. Each test builds the
 * controls directly or inside an alert dialog and drives them with clicks and key events.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "desktop/FileDialogs.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/dialogs/AlertSettingsDialogs.h"
#include "ui/dialogs/DialogControls.h"

namespace kestrelon {
namespace {

using test::Control;

TEST(TextCleanupTest, OnlyPlainSpacesAreRemovedOrTrimmed) {
  struct Case {
    QString text, removed, trimmed;
  };
  // Tabs and no-break spaces are neither removed nor trimmed; only U+0020 is.
  const Case cases[] = {{"  a b  c ", "abc", "a b  c"},
                        {"\ta b\t", "\tab\t", "\ta b\t"},
                        {"    ", "", ""},
                        {"", "", ""},
                        {QString::fromUtf8("a\u00a0b "), QString::fromUtf8("a\u00a0b"),
                         QString::fromUtf8("a\u00a0b")}};
  for (const Case& c : cases) {
    EXPECT_EQ(RemoveSpaces(c.text), c.removed) << c.text.toStdString();
    EXPECT_EQ(TrimSpaces(c.text), c.trimmed) << c.text.toStdString();
  }
}

TEST(NumberFieldTest, TakesDigitsOnlyAndStepsWithinItsRange) {
  QWidget window;
  // The field takes 1 to 360, and spin buttons 1026 step that field.
  NumberField field(1025, 1, 360, &window);
  SpinButtons spin(1026, &field, &window);
  field.setText("12");
  // Typed letters and the minus sign are dropped, so "12" plus "a-3" becomes "123".
  QTest::keyClicks(&field, "a-3");
  EXPECT_EQ(field.text(), "123");

  struct Case {
    QString start;
    int steps;
    QString end;
  };
  // Steps stop at the bounds: 360 up stays 360 and 1 down stays 1. Out-of-range text is pulled
  // into range, so 999 down gives 360 and 0 up gives 1. An empty field stepped up gives 2.
  const Case cases[] = {{"360", 1, "360"},  {"1", -1, "1"}, {"", 1, "2"},
                        {"999", -1, "360"}, {"0", 1, "1"},  {"10", -1, "9"}};
  for (const Case& c : cases) {
    field.setText(c.start);
    (c.steps > 0 ? spin.Up() : spin.Down())->click();
    EXPECT_EQ(field.text(), c.end) << c.start.toStdString();
  }
  field.setText("5");
  // Arrow keys step like the buttons: 5 up, up, down gives 6.
  QTest::keyClick(&field, Qt::Key_Up);
  QTest::keyClick(&field, Qt::Key_Up);
  QTest::keyClick(&field, Qt::Key_Down);
  EXPECT_EQ(field.text(), "6");
}

TEST(BrowseTest, AChosenFileReplacesTheFieldAndCancelKeepsIt) {
  // The hook stands in for the file dialog; with no answer pushed, a browse behaves as cancelled.
  FileDialogs::Hook hook;
  CMonitorAddAudibleSettingsDlg audible;
  audible.SetValues({1, "old.wav", 0, {1, 1, 1}});
  CMonitorEditFileSettingsDlg file;
  file.SetValues({"/old/prog", "", "", 0, {1, 1, 1}});
  struct Case {
    QDialog* dialog;
    int browse, field;
    QString filter, before;
  };
  const Case cases[] = {
      {&audible, 1038, 1037, "WAV Files (*.wav);;All Files (*)", "old.wav"},
      {&file, 1155, 1154, "All Files (*)", "/old/prog"},
  };
  for (const Case& c : cases) {
    Control<QPushButton>(c.dialog, c.browse)->click();  // cancelled
    EXPECT_EQ(Control<QLineEdit>(c.dialog, c.field)->text(), c.before);
    FileDialogs::PushAnswer("/chosen/file name");
    Control<QPushButton>(c.dialog, c.browse)->click();
    EXPECT_EQ(Control<QLineEdit>(c.dialog, c.field)->text(), "/chosen/file name");
    // Each of the two clicks records its filter, so both the cancelled and the answered browse
    // show up.
    EXPECT_EQ(FileDialogs::TakeFilters(), (std::vector<QString>{c.filter, c.filter}));
  }
}

}  // namespace
}  // namespace kestrelon
