/*
 * Tests for the Details window built on a FakeDetailsFrame, whose settings file in a temporary
 * folder is read back through Reopened() after each window is destroyed. Between them they cover
 * where the window opens, its column widths, how its placement is fitted to the screen, which keys
 * close it, its icon, the Stop Sound button, control ids and tab switching. Every test that shows
 * a window closes it with reject() or a key, and the placement and column keys are checked once
 * the dialog's scope has ended.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTreeView>

#include "tests/support/StoredKeys.h"
#include "tests/ui/details/FakeDetailsFrame.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon::test {
namespace {

// A value as the settings file holds it, under the key spelt out; empty
// when the file has no such key.
QString StoredValue(const QSettings& file, const char* section, const char* key) {
  return file.value(QString::fromLatin1(section) + '/' + QString::fromLatin1(key)).toString();
}

// Right and Bottom are stored one past the last pixel, hence the minus one. For example, left 40
// and width 700 are stored as Right Position 740, which gives a right edge of 739 and a width of
// 700 again.
QRect StoredRect(Profile& p) {
  const int left = p.GetInt("Window", "Left Position", -1);
  const int top = p.GetInt("Window", "Top Position", -1);
  return QRect(QPoint(left, top), QPoint(p.GetInt("Window", "Right Position", -1) - 1,
                                         p.GetInt("Window", "Bottom Position", -1) - 1));
}

// Writes the placement the way StoredRect reads it back, with right and bottom at left + width and
// top + height.
void StoreRect(Profile& p, const QRect& r, int showState) {
  p.WriteInt("Window", "Show State", showState);
  p.WriteInt("Window", "Left Position", r.left());
  p.WriteInt("Window", "Top Position", r.top());
  p.WriteInt("Window", "Right Position", r.left() + r.width());
  p.WriteInt("Window", "Bottom Position", r.top() + r.height());
}

TEST(DetailsWindow, FirstOpeningIsCentredShowingTheFactoryColumnsWholeAndClosingWritesEveryKey) {
  FakeDetailsFrame frame;
  {
    CDetailsDlg dlg(frame);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Kestrelon - Details");
    EXPECT_EQ(dlg.size().height(), dlg.TemplateSize().height());
    EXPECT_EQ(dlg.minimumSize(), dlg.TemplateSize());
    // Every factory column in sight, unless the screen is narrower still.
    const QTreeView& list = dlg.MonitorList();
    // The window may grow wider than its template to show every factory column, but it is capped
    // at the screen's available width.
    const int available = dlg.screen()->availableGeometry().width();
    EXPECT_GT(dlg.width(), dlg.TemplateSize().width());
    if (dlg.frameGeometry().width() < available)
      EXPECT_GE(list.viewport()->width(), list.header()->length());
    else
      EXPECT_EQ(dlg.frameGeometry().width(), available);
    const QRect screen = dlg.screen()->availableGeometry();
    // Within the frame's margins and their rounding.
    EXPECT_LE((dlg.frameGeometry().center() - screen.center()).manhattanLength(), 4);
    // Closing with reject() is what stores every key, and Show State 1 is the normal, not
    // maximized, state.
    EXPECT_EQ(dlg.Defaults(), HostDefaults::Factory());
    dlg.reject();
  }
  QtProfile stored = frame.Reopened();
  const QSettings& file = stored.Settings();
  EXPECT_EQ(StoredValue(file, "Window", "Show State"), "1");
  for (const char* key : kWindowKeys) EXPECT_NE(StoredValue(file, "Window", key), "") << key;
  // Factory widths are pixels of a font 5 pixels wide on average.
  const int average = QFontMetrics(QApplication::font()).averageCharWidth();
  // Rounds to the nearest pixel. With an average width of 7, a factory 130 becomes (910 + 2) / 5 =
  // 182.
  const auto scaled = [average](int pixels) { return (pixels * average + 2) / 5; };
  for (const StoredInt& k : kFactoryColumnWidths)
    EXPECT_EQ(StoredValue(file, k.section, k.key), QString::number(scaled(k.value)))
        << k.section << "/" << k.key;
  for (const StoredInt& k : kFactoryIntDefaults)
    EXPECT_EQ(StoredValue(file, k.section, k.key), QString::number(k.value)) << k.key;
  for (const char* key : kTextDefaultKeys)
    EXPECT_TRUE(file.contains(QStringLiteral("Options/") + key)) << key;
}

TEST(DetailsWindow, AFirstRunShowsAddressRttAndLossAndAnExistingStoreKeepsItsColumns) {
  // Factory widths are pixels of a font 5 pixels wide on average.
  const int average = QFontMetrics(QApplication::font()).averageCharWidth();
  const auto scaled = [average](int pixels) { return (pixels * average + 2) / 5; };
  struct Case {
    bool firstRun;
    int address, rtt, avgRtt, loss;
  };
  // On a first run columns 14 to 17 get factory widths. With an existing store they stay at 0, and
  // Address remembers its factory width as the width it is shown at again.
  for (const Case& c : {Case{true, 130, 70, 0, 50}, Case{false, 0, 0, 0, 0}}) {
    FakeDetailsFrame frame;
    frame.firstRun = c.firstRun;
    CDetailsDlg dlg(frame);
    ColumnAccess& columns = dlg.MonitorColumns();
    EXPECT_EQ(columns.Title(14), "Address");
    EXPECT_EQ(columns.Width(14), scaled(c.address)) << "first run " << c.firstRun;
    EXPECT_EQ(columns.Width(15), scaled(c.rtt)) << "first run " << c.firstRun;
    EXPECT_EQ(columns.Width(16), scaled(c.avgRtt)) << "first run " << c.firstRun;
    EXPECT_EQ(columns.Width(17), scaled(c.loss)) << "first run " << c.firstRun;
    EXPECT_EQ(columns.HideWidth(14), c.firstRun ? 0 : scaled(130)) << "first run " << c.firstRun;
    EXPECT_EQ(columns.Width(0), scaled(140));
  }
}

TEST(DetailsWindow, AStoredPlacementLargerThanTheScreenOrOffItIsFittedToIt) {
  FakeDetailsFrame frame;
  CDetailsDlg probe(frame);
  const QRect available = probe.screen()->availableGeometry();
  // From a run at half this scale: twice as wide and high, and off the right edge.
  StoreRect(frame.Settings(), QRect(available.right() - 100, 20, 2 * available.width(), 2 * available.height()), 1);
  CDetailsDlg dlg(frame);
  dlg.show();
  EXPECT_TRUE(available.contains(dlg.frameGeometry()))
      << dlg.frameGeometry().x() << "," << dlg.frameGeometry().width();
  // Oversized placements are shrunk to exactly the available area, not just clipped.
  EXPECT_EQ(dlg.frameGeometry().size(), available.size());
  dlg.reject();
}

TEST(DetailsWindow, StoredColumnsAndDefaultsComeBackAndADraggedColumnStaysHidden) {
  FakeDetailsFrame frame;
  Profile& p = frame.Settings();
  p.WriteInt("Monitor", "Port Width", 55);
  p.WriteInt("Monitor", "Description Width", 0);
  p.WriteInt("Monitor", "Description Hide Width", 150);
  p.WriteInt("Options", "Timeout", 9);
  p.WriteString("Options", "Server", "mail.example");
  {
    CDetailsDlg dlg(frame);
    EXPECT_EQ(dlg.MonitorColumns().Width(1), 55);
    EXPECT_EQ(dlg.MonitorColumns().Width(3), 0);
    EXPECT_EQ(dlg.MonitorColumns().HideWidth(3), 150);
    EXPECT_EQ(dlg.Defaults().timeout, 9);
    EXPECT_EQ(dlg.Defaults().email.server, "mail.example");
    // A section dragged to zero width counts as hidden and must be stored as 0, not replaced by a
    // factory width.
    dlg.MonitorList().header()->resizeSection(0, 0);  // what a drag to the left edge leaves
    dlg.reject();
  }
  QtProfile stored = frame.Reopened();
  EXPECT_EQ(stored.GetInt("Monitor", "Host Width", -1), 0);
  EXPECT_EQ(stored.GetInt("Monitor", "Port Width", -1), 55);
  EXPECT_EQ(stored.GetInt("Monitor", "Description Width", -1), 0);
  EXPECT_EQ(stored.GetInt("Monitor", "Description Hide Width", -1), 150);
  EXPECT_EQ(stored.GetInt("Options", "Timeout", -1), 9);
}

TEST(DetailsWindow, FactoryColumnsShowTheirTitlesAndTextsWhateverTheFont) {
  const QFont desktopFont = QApplication::font();
  // Each pass changes the application-wide font, which is restored after the loop so later tests
  // see the desktop's own size.
  for (int points : {0, 14}) {  // 0: the desktop's own size
    SCOPED_TRACE(testing::Message() << "points " << points);
    QFont font = desktopFont;
    if (points) font.setPointSize(points);
    QApplication::setFont(font);
    FakeDetailsFrame frame;
    HostRecord host = MakeHost("gateway.example");
    host.description = "Router in the hall";
    host.status = NoAnswer;
    host.since = "12/12/26 23:31:45";
    host.interval = 360;
    frame.AddHosts({host});
    TempDir dir;
    const std::string log = dir.File("Kestrelon.dat");
    std::ofstream(log) << "Time: 12/12/26 23:31:45 Host: gateway.example Port: N/A Protocol: N/A "
                          "Description: Router in the hall Status: No answer from host\n";
    CDetailsDlg dlg(frame);
    dlg.show();
    // The event log is loaded explicitly so the Events list has rows whose text can be measured.
    dlg.LoadEventFile(QString::fromStdString(log));
    for (QTreeView* list : {&dlg.MonitorList(), static_cast<QTreeView*>(&dlg.EventsList())}) {
      QHeaderView* header = list->header();
      ASSERT_GT(list->model()->rowCount(), 0);
      for (int c = 0; c < header->count(); ++c) {
        const int width = header->sectionSize(c);
        // Columns of width 0 are hidden on purpose and are exempt from the fit checks.
        if (width == 0) continue;  // hidden
        const std::string title = list->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        // The cast calls the base view's size hint for the column's contents, while the next check
        // uses the header's hint for its title.
        EXPECT_GE(width, static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c)) << title << ": its text is cut";
        EXPECT_GE(width, header->sectionSizeHint(c)) << title << ": its title is cut";
      }
    }
    dlg.reject();
  }
  QApplication::setFont(desktopFont);
}

TEST(DetailsWindow, ClosedMaximizedReopensMaximizedAndRestoresTheOldRectangle) {
  FakeDetailsFrame frame;
  const QRect normal(40, 30, 700, 450);
  // Show State 1 with this rectangle makes the window open normal at exactly these coordinates.
  StoreRect(frame.Settings(), normal, 1);
  {
    CDetailsDlg dlg(frame);
    dlg.show();
    EXPECT_EQ(dlg.geometry(), normal);
    dlg.showMaximized();
    // Lets the window-state change be processed before it is checked.
    QTest::qWait(1);
    ASSERT_TRUE(dlg.isMaximized());
    dlg.reject();
  }
  QtProfile stored = frame.Reopened();
  // A maximized close stores Show State 3 but keeps the normal rectangle, so that showNormal() can
  // restore it on the next opening.
  EXPECT_EQ(stored.GetInt("Window", "Show State", -1), 3);
  EXPECT_EQ(StoredRect(stored), normal);

  CDetailsDlg again(frame);
  again.show();
  EXPECT_TRUE(again.isMaximized());
  again.showNormal();
  QTest::qWait(1);
  EXPECT_EQ(again.geometry(), normal);
}

TEST(DetailsWindow, EnterClosesWithoutStoringThePlacementAndEscapeStoresIt) {
  const QRect opened(50, 60, 720, 460);
  const QRect moved(80, 90, 760, 480);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int result;
    QRect stored;
  };
  // The main Return key and the keypad Enter both accept, while Escape rejects. Only a rejected
  // close stores the moved placement.
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, QDialog::Accepted, opened},
      {Qt::Key_Enter, Qt::KeypadModifier, QDialog::Accepted, opened},  // the keypad's Enter
      {Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected, moved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key);
    FakeDetailsFrame frame;
    StoreRect(frame.Settings(), opened, 1);
    int result = -1;
    {
      CDetailsDlg dlg(frame);
      dlg.show();
      dlg.setGeometry(moved);
      dlg.MonitorList().setFocus();
      QTest::keyClick(&dlg.MonitorList(), c.key, c.modifiers);
      // The result is read before the dialog is destroyed, and the stored placement only after.
      result = dlg.result();
      EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(result, c.result);
    QtProfile stored = frame.Reopened();
    EXPECT_EQ(StoredRect(stored), c.stored);
  }
}

TEST(DetailsWindow, WindowIconFollowsTheTrayIcon) {
  FakeDetailsFrame frame;
  frame.trayIcon = IDI_MONITOR_STOPPED;
  CDetailsDlg dlg(frame);
  // Compares rendered 32-pixel images, since two QIcon objects loaded separately are not
  // comparable directly.
  const auto same = [](const QIcon& a, const QIcon& b) {
    return a.pixmap(32).toImage() == b.pixmap(32).toImage();
  };
  EXPECT_TRUE(same(dlg.windowIcon(), CSystemTray::LoadIcon(IDI_MONITOR_STOPPED)));
  frame.trayIcon = IDI_HOST_FAILED;
  ASSERT_TRUE(frame.sink);
  // The window registers a sink with the frame, and a program-status notification makes it re-read
  // the frame's tray icon.
  frame.sink(WM_PROGRAM_STATUS, 0, 0);
  EXPECT_TRUE(same(dlg.windowIcon(), CSystemTray::LoadIcon(IDI_HOST_FAILED)));
  dlg.reject();
}

TEST(DetailsWindow, StopSoundFollowsTheSoundFlagAndTheNotification) {
  for (bool playing : {false, true}) {
    FakeDetailsFrame frame;
    frame.soundPlaying = playing;
    CDetailsDlg dlg(frame);
    dlg.show();
    // Controls are looked up by their numeric id, which is set as each widget's object name.
    auto* stop = dlg.findChild<QWidget*>(QStringLiteral("1011"));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->isEnabled(), playing);
    // A sound-playing notification enables the button even when the frame's flag started false.
    frame.sink(WM_SOUND_PLAYING, 0, 0);
    EXPECT_TRUE(stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_FALSE(stop->isEnabled());
    // The click reaches the frame exactly once and disables the button again.
    EXPECT_EQ(frame.calls, std::vector<std::string>{"StopSound"});
    dlg.reject();
  }
}

TEST(DetailsWindow, EveryControlCarriesItsId) {
  FakeDetailsFrame frame;
  CDetailsDlg dlg(frame);
  for (int id : {2, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017})
    EXPECT_NE(dlg.findChild<QWidget*>(QString::number(id)), nullptr) << id;
  dlg.reject();
}

}  // namespace
}  // namespace kestrelon::test

namespace kestrelon::test {
namespace {

TEST(DetailsWindow, CtrlTabSwitchesBetweenTheTabs) {
  FakeDetailsFrame frame;
  CDetailsDlg dlg(frame);
  dlg.show();
  dlg.activateWindow();
  // Ctrl+Tab only reaches the window once it is the active one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto* tabs = dlg.findChild<QTabBar*>(QStringLiteral("1006"));
  auto* eventsList = dlg.findChild<QWidget*>(QStringLiteral("1014"));
  QTest::keyClick(&dlg, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), 1);
  // The events list (1014) is on the second tab and is visible only while that tab is current.
  EXPECT_TRUE(eventsList->isVisible());
  QTest::keyClick(&dlg, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_FALSE(eventsList->isVisible());
  dlg.reject();
}

}  // namespace
}  // namespace kestrelon::test
