/*
 * Checks CSystemTray with the tray's presence forced by the fixture: the menu's items, ids,
 * mnemonics and submenus in order, and the default item drawn bold and run on a double click or,
 * on status-notifier hosts, on a plain click. Further tests cover the update handler running
 * before the menu shows, icon and tip changes only while the icon is shown, and failure when no
 * tray exists. Items flattens a menu into text and id pairs, which operator== and PrintTo let
 * gtest compare and print.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMenu>
#include <vector>

#include "engine/FrameServices.h"
#include "shell/CSystemTray.h"
#include "shell/Commands.h"
#include "tests/support/Mnemonics.h"

namespace kestrelon {
namespace {

// One menu entry in the form the tests compare.
struct ItemSpec {
  QString text;  // "-" for a separator
  int id;        // 0 for a submenu or separator
};

std::vector<ItemSpec> Items(QMenu* menu) {
  std::vector<ItemSpec> items;
  for (QAction* a : menu->actions())
    items.push_back({a->isSeparator() ? QStringLiteral("-") : a->text(),
                     a->menu() ? 0 : a->data().toInt()});
  return items;
}

// Needed by EXPECT_EQ on vectors of ItemSpec; PrintTo makes a failure show text/id instead of raw
// bytes.
bool operator==(const ItemSpec& a, const ItemSpec& b) { return a.text == b.text && a.id == b.id; }
void PrintTo(const ItemSpec& i, std::ostream* os) { *os << i.text.toStdString() << "/" << i.id; }

class TrayTest : public ::testing::Test {
 protected:
  // Forces the tray to count as present so the tests do not depend on the desktop running them;
  // TearDown returns to real detection.
  void SetUp() override { CSystemTray::SetTrayAvailableForTest(true); }
  void TearDown() override { CSystemTray::SetTrayAvailableForTest(std::nullopt); }
};

TEST_F(TrayTest, MenuHasTheItemsInOrder) {
  CSystemTray tray;
  QMenu& menu = tray.Menu();
  // The start/stop entry has no text until the update handler fills it in just before the menu
  // shows.
  EXPECT_EQ(Items(&menu), (std::vector<ItemSpec>{{"&Help", 0},
                                                 {"-", 0},
                                                 {"&Pause Alerts", 0},
                                                 {"Res&ume Alerts", 32794},
                                                 {"-", 0},
                                                 {"", ID_START_STOP},
                                                 {"&Details...", ID_DETAILS},
                                                 {"-", 0},
                                                 {"&Exit", ID_APP_EXIT}}));
  EXPECT_EQ(Items(menu.actions()[2]->menu()), (std::vector<ItemSpec>{{"1&5 minutes", 32790},
                                                                     {"&1 hour", 32791},
                                                                     {"&4 hours", 32792},
                                                                     {"&Until resumed", 32793}}));
  // No mnemonic letter may be reported as shared among the top-level items.
  EXPECT_EQ(test::SharedMnemonics(menu), "");
  QMenu* help = menu.actions()[0]->menu();
  EXPECT_EQ(Items(help), (std::vector<ItemSpec>{{"&Help Topics", ID_HELP_TOPICS},
                                                {"&Kestrelon Online", 0},
                                                {"-", 0},
                                                {"&About Kestrelon", ID_APP_ABOUT}}));
  EXPECT_EQ(Items(help->actions()[1]->menu()),
            (std::vector<ItemSpec>{{"&What's New", ID_ONLINE_WHATS_NEW},
                                   {"&Frequently Asked Questions", ID_ONLINE_FAQ},
                                   {"-", 0},
                                   {"&Contact Us", ID_ONLINE_CONTACT_US},
                                   {"&Support", ID_ONLINE_SUPPORT},
                                   {"-", 0},
                                   {"&Kestrelon Home Page", ID_ONLINE_HOME_PAGE}}));
}

TEST_F(TrayTest, DefaultItemIsBoldAndRunsOnDoubleClick) {
  CSystemTray tray;
  std::vector<int> commands;
  tray.SetCommandHandler([&](int id) { commands.push_back(id); });
  ASSERT_TRUE(tray.Create("Kestrelon is started", IDI_MONITOR_RUNNING, IDR_TRAY_MENU));
  tray.SetDefaultMenuItem(ID_DETAILS, false);
  // Bold is applied when the menu is about to show, so the signal is emitted by hand.
  emit tray.Menu().aboutToShow();
  EXPECT_TRUE(tray.Action(ID_DETAILS)->font().bold());
  EXPECT_FALSE(tray.Action(ID_APP_EXIT)->font().bold());

  // A double click runs the default item, and a triggered action sends its own id through the same
  // handler.
  tray.OnDoubleClick();
  tray.Action(ID_APP_EXIT)->trigger();
  EXPECT_EQ(commands, (std::vector<int>{ID_DETAILS, ID_APP_EXIT}));
}

TEST_F(TrayTest, ALeftClickOpensDetailsOnStatusNotifierHostsADoubleClickOnXEmbedTrays) {
  struct Case {
    bool statusNotifier;
    QSystemTrayIcon::ActivationReason reason;
    bool runsDefault;
  };
  // Trigger is a single click: on status-notifier hosts it runs the default item, on XEmbed trays
  // only DoubleClick does, and a middle click never does.
  const Case cases[] = {
      {true, QSystemTrayIcon::Trigger, true},       {true, QSystemTrayIcon::MiddleClick, false},
      {false, QSystemTrayIcon::Trigger, false},     {false, QSystemTrayIcon::DoubleClick, true},
      {false, QSystemTrayIcon::MiddleClick, false},
  };
  for (const Case& c : cases) {
    CSystemTray::SetStatusNotifierForTest(c.statusNotifier);
    CSystemTray tray;
    std::vector<int> commands;
    tray.SetCommandHandler([&](int id) { commands.push_back(id); });
    ASSERT_TRUE(tray.Create("Kestrelon is started", IDI_MONITOR_RUNNING, IDR_TRAY_MENU));
    tray.SetDefaultMenuItem(ID_DETAILS, false);
    tray.OnActivated(c.reason);
    // Only once the activation (a D-Bus call on such hosts) has been answered.
    EXPECT_TRUE(commands.empty()) << "ran inside the activation";
    // The default command is queued, so it runs only when pending events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, c.runsDefault ? std::vector<int>{ID_DETAILS} : std::vector<int>{})
        << "status notifier " << c.statusNotifier << ", reason " << c.reason;
  }
  // Returns to real host detection so that later tests are unaffected.
  CSystemTray::SetStatusNotifierForTest(std::nullopt);
}

TEST_F(TrayTest, UpdateHandlerRunsBeforeTheMenuShows) {
  CSystemTray tray;
  tray.SetUpdateHandler([&](QMenu&) { tray.Action(ID_START_STOP)->setText("&Stop"); });
  emit tray.Menu().aboutToShow();
  EXPECT_EQ(tray.Action(ID_START_STOP)->text(), "&Stop");
}

TEST_F(TrayTest, IconAndTipFollowTheCallsOnlyWhileShown) {
  CSystemTray tray;
  // Without Create there is no icon to change, so the call fails and no icon is set.
  EXPECT_FALSE(tray.SetIconFromResource(IDI_HOST_FAILED)) << "nothing before Create";
  EXPECT_TRUE(tray.GetIcon().isNull());
  ASSERT_TRUE(tray.Create("Kestrelon is stoped", IDI_MONITOR_STOPPED, IDR_TRAY_MENU));
  EXPECT_EQ(tray.IconId(), IDI_MONITOR_STOPPED);
  EXPECT_EQ(tray.TipText(), "Kestrelon is stoped");
  EXPECT_FALSE(tray.GetIcon().isNull());
  EXPECT_TRUE(tray.SetIconFromResource(IDI_HOST_FAILED));
  EXPECT_TRUE(tray.SetTipText(QString(200, 'x')));
  EXPECT_EQ(tray.IconId(), IDI_HOST_FAILED);
  // The 200-character tip is cut to its first 127 characters.
  EXPECT_EQ(tray.TipText().size(), 127) << "a tip holds at most 127 characters";
  tray.RemoveIcon();
  // RemoveIcon disables the tray as well as dropping the icon.
  EXPECT_FALSE(tray.Enabled());
  EXPECT_TRUE(tray.GetIcon().isNull());
}

TEST_F(TrayTest, NoTrayNoIcon) {
  CSystemTray::SetTrayAvailableForTest(false);
  CSystemTray tray;
  EXPECT_FALSE(tray.Create("Kestrelon is started", IDI_MONITOR_RUNNING, IDR_TRAY_MENU));
  EXPECT_FALSE(tray.Enabled());
}

TEST_F(TrayTest, EveryStateIconIsInTheResources) {
  for (int id : {IDI_MONITOR_RUNNING, IDI_MONITOR_STOPPED, IDI_HOST_FAILED})
    EXPECT_FALSE(CSystemTray::LoadIcon(id).pixmap(32, 32).isNull()) << id;
}

}  // namespace
}  // namespace kestrelon
