/*
 * Tests keyboard access in the Details window: context menus opened by the Menu key and Shift+F10,
 * the keys that close the help viewer and the About box, and the program menu on the window's menu
 * bar. PopupOf captures a popup by scheduling a zero-delay timer before sending the key. The timer
 * then runs inside the menu's modal loop, reads the active popup and closes it, so send returns
 * once the menu is gone. The menu tests use a FakeDetailsFrame, which records forwarded commands
 * in its calls list and reports monitoring, sound and disabled commands from its fields.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "shell/CAboutDlg.h"
#include "shell/Commands.h"
#include "shell/Help.h"
#include "shell/HelpViewer.h"
#include "shell/PauseMenu.h"
#include "tests/ui/details/FakeDetailsFrame.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon::test {
namespace {

// What PopupOf saw: the menu's object name, its global position, and the shortcut text of its
// action 1310 if it has one.
struct Popup {
  QString name;  // the menu's object name
  QPoint at;
  QString historyKeys;
};

// Runs send and reports the popup menu it opened, closing it again.
Popup PopupOf(const std::function<void()>& send) {
  Popup popup;
  // Runs only once send has opened a modal popup; if no popup is active the fields stay empty and
  // the test's comparisons fail.
  QTimer::singleShot(0, [&popup] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    popup.name = menu->objectName();
    popup.at = menu->pos();
    if (QAction* history = menu->findChild<QAction*>(QStringLiteral("1310")))
      popup.historyKeys = history->shortcut().toString();
    menu->close();
  });
  send();
  return popup;
}

// Row 2 is made current and its bottom-left corner mapped to global coordinates. The mouse is then
// moved to the window's far corner. A keyboard-opened menu must appear at the current row on the
// monitor list (menu 124). On the events list, where no row is current, it must appear at the
// viewport's top-left (menu 125).
TEST(DetailsKeyboard, TheMenuKeyAndShiftF10OpenAListsMenuAtItsCurrentRow) {
  FakeDetailsFrame frame;
  frame.AddHosts({MakeHost("gw"), MakeHost("nas"), MakeHost("printer")});
  CDetailsDlg dlg(frame);
  dlg.show();
  QTreeView& monitor = dlg.MonitorList();
  monitor.setCurrentIndex(monitor.model()->index(2, 0));
  monitor.setFocus();
  QApplication::processEvents();  // placed on the screen, frame and all
  const QPoint row = monitor.viewport()->mapToGlobal(monitor.visualRect(monitor.currentIndex()).bottomLeft());
  // Far from the row: a keyboard's menu must not open at the mouse.
  QCursor::setPos(dlg.geometry().bottomRight());

  const auto menuKey = [](QWidget& list) {
    // What the desktop sends for the Menu key.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0), list.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&list, &event);
  };
  const auto shiftF10 = [](QWidget& list) { QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier); };
  struct Case {
    const char* keys;
    std::function<void(QWidget&)> press;
    QTreeView* list;
    const char* menu;
  };
  const Case cases[] = {
      {"Menu", menuKey, &monitor, "124"},
      {"Shift+F10", shiftF10, &monitor, "124"},
      {"Shift+F10 on Events", shiftF10, &dlg.EventsList(), "125"},
  };
  for (const Case& c : cases) {
    // The events list must be on screen to take keys; the monitor page is shown again before the
    // last check.
    if (c.list != &monitor) dlg.ShowEventsPage();
    const Popup popup = PopupOf([&] { c.press(*c.list); });
    EXPECT_EQ(popup.name, QString::fromLatin1(c.menu)) << c.keys;
    if (c.list == &monitor) EXPECT_EQ(popup.at, row) << c.keys;
    else EXPECT_EQ(popup.at, c.list->viewport()->mapToGlobal(QPoint(0, 0))) << c.keys << ": no row";
  }
  dlg.ShowMonitorPage();
  // The History item shows its Ctrl+H shortcut in the menu.
  EXPECT_EQ(PopupOf([&] { menuKey(monitor); }).historyKeys, "Ctrl+H") << "shown beside History...";
}

// Enter and keypad Enter act as OK in the About box, accepting and hiding it. Escape and Ctrl+W
// close the help viewer. Closing the viewer is waited on for up to 2000 ms, and the QPointer turns
// null if the viewer is deleted meanwhile. Each help case deletes its viewer, so the next ShowHelp
// begins again.
TEST(DetailsKeyboard, HelpAndAboutCloseByTheirKeys) {
  struct Case {
    const char* keys;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool about;  // else the help window
  };
  const Case cases[] = {
      {"Escape", Qt::Key_Escape, Qt::NoModifier, false},
      {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, false},
      {"Enter", Qt::Key_Return, Qt::NoModifier, true},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
  };
  for (const Case& c : cases) {
    if (c.about) {
      CAboutDlg about;
      about.show();
      // Keys go to the focused control when there is one, as a real key press would.
      QTest::keyClick(about.focusWidget() ? about.focusWidget() : &about, c.key, c.modifiers);
      EXPECT_EQ(about.result(), QDialog::Accepted) << c.keys << " is the page's OK";
      EXPECT_FALSE(about.isVisible()) << c.keys;
      continue;
    }
    ASSERT_TRUE(ShowHelp());
    QPointer<HelpViewer> viewer = HelpViewer::Current();
    ASSERT_TRUE(viewer);
    QApplication::setActiveWindow(viewer);
    QTest::keyClick(&viewer->Browser(), c.key, c.modifiers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer || !viewer->isVisible(); }, 2000)) << c.keys;
    delete viewer.data();
  }
}

// Menu 1520 brings the program commands to the Details window. Each aboutToShow rereads the frame:
// Start/Stop text follows monitoring, and an item the frame reports as disabled is greyed.
// Triggering the five items forwards each id to the frame as ProgramCommand, in trigger order. The
// window's own buttons stay as they were.
TEST(DetailsProgramMenu, OffersWhatOnlyTheTrayMenuOffered) {
  FakeDetailsFrame frame;
  frame.monitoring = true;
  frame.disabledCommand = ID_APP_ABOUT;
  CDetailsDlg dlg(frame);
  auto* menu = dlg.findChild<QMenu*>(QStringLiteral("1520"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(dlg.findChild<QMenuBar*>());
  EXPECT_EQ(menu->title(), "&Kestrelon");
  const auto item = [menu](int id) { return menu->findChild<QAction*>(QString::number(id)); };
  // The menu updates itself on aboutToShow, so the test emits it before reading, and again after
  // changing the frame.
  emit menu->aboutToShow();
  EXPECT_EQ(item(ID_START_STOP)->text(), "&Stop Monitoring");
  EXPECT_FALSE(item(ID_APP_ABOUT)->isEnabled()) << "while the About box is open";
  frame.monitoring = false;
  frame.disabledCommand = 0;
  emit menu->aboutToShow();
  EXPECT_EQ(item(ID_START_STOP)->text(), "&Start Monitoring");
  EXPECT_TRUE(item(ID_APP_ABOUT)->isEnabled());

  for (int id : {ID_START_STOP, ID_PAUSE_ALERTS_FIRST + 1, ID_RESUME_ALERTS, ID_APP_ABOUT, ID_APP_EXIT})
    item(id)->trigger();
  EXPECT_EQ(frame.calls, (std::vector<std::string>{"ProgramCommand 32778", "ProgramCommand 32791",
                                                   "ProgramCommand 32794", "ProgramCommand 57664",
                                                   "ProgramCommand 57665"}));
  EXPECT_EQ(item(ID_APP_EXIT)->text(), "E&xit");
  // The window's own controls stay as they were.
  for (const char* id : {"1008", "1009", "1010", "1011", "1012", "1013", "1015", "1016", "1017", "2"})
    EXPECT_TRUE(dlg.findChild<QWidget*>(QString::fromLatin1(id))) << id;
}

}  // namespace
}  // namespace kestrelon::test
