// The History window is reached from the monitor list: its context menu
// and Ctrl+H, for exactly one selected host.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "tests/ui/details/FakeDetailsFrame.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon::test {
namespace {

// Only the name is set; the other fields keep HostRecord's defaults.
HostRecord Named(const char* name) {
  HostRecord h;
  h.name = name;
  return h;
}

// Clears first, so exactly the given rows end up selected, each as a whole row.
void Select(CDetailsDlg& details, std::vector<int> rows) {
  QItemSelectionModel& selection = *details.MonitorList().selectionModel();
  selection.clearSelection();
  for (int row : rows)
    selection.select(details.MonitorModel().index(row, 0),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST(HistoryMenu, ComesLastAndOnlyForOneSelectedHost) {
  FakeDetailsFrame frame;
  frame.AddHosts({Named("alpha"), Named("beta")});
  CDetailsDlg details(frame);
  // No selection, one row and two rows. History is enabled only for exactly one selected host.
  for (auto [rows, enabled] : {std::pair{std::vector<int>{}, false}, {{1}, true}, {{0, 1}, false}}) {
    Select(details, rows);
    const auto menu = details.MonitorContextMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions.back()->text(), "&History...");
    EXPECT_EQ(actions.back()->objectName(), "1310");
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    // History follows the list's own items after a separator, with Close as the last of them.
    EXPECT_EQ(actions[actions.size() - 3]->text(), "&Close") << "after the list's own items";
    EXPECT_EQ(actions.back()->isEnabled(), enabled) << rows.size() << " rows";
  }
}

TEST(HistoryMenu, CtrlHOpensTheSelectedHostsHistoryModalToTheDetailsWindow) {
  FakeDetailsFrame frame;
  frame.AddHosts({Named("alpha"), Named("beta")});
  CDetailsDlg details(frame);
  details.show();
  details.activateWindow();
  // The Ctrl+H shortcut only works once the window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&details));
  Select(details, {1});
  QString title;
  bool modalToDetails = false;
  OnNextModal([&](QDialog* dialog) {
    title = dialog->windowTitle();
    // The History dialog must be a child of the Details window and modal to that window only, not
    // to the whole application.
    modalToDetails = dialog->parentWidget() == &details && dialog->windowModality() == Qt::WindowModal;
    dialog->reject();
  });
  QTest::keyClick(&details.MonitorList(), Qt::Key_H, Qt::ControlModifier);
  // The title ends with the selected host's name, here row 1.
  EXPECT_EQ(title, "Kestrelon - History - beta");
  EXPECT_TRUE(modalToDetails);
}

}  // namespace
}  // namespace kestrelon::test
