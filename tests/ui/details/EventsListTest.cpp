/*
 * Tests for the Events tab of the Details window. The fixture runs in a temporary working
 * directory holding the Kestrelon.dat log, and shows the dialog before each test and rejects it
 * after. Selecting the second tab, or command 1016, loads the current log into the model, with the
 * newest line first. Command 1015 opens an archive through a file dialog, and header clicks sort
 * the rows. Tests read back cell texts, pictures, sort state and selection from the list's model
 * and header.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <fstream>

#include "desktop/FileDialogs.h"
#include "tests/ui/details/FakeDetailsFrame.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/details/CDetailsDlg.h"
#include "eventlog/EventFile.h"
#include "ui/details/StatusImages.h"

namespace kestrelon::test {
namespace {

std::string Line(const std::string& time, const std::string& host, const std::string& port,
                 const std::string& protocol, const std::string& description,
                 const std::string& status) {
  // Builds one result line in the layout the log parser splits on its field labels.
  return "Time: " + time + " Host: " + host + " Port: " + port + " Protocol: " + protocol +
         " Description: " + description + " Status: " + status + "\n";
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class EventsList : public ::testing::Test {
 protected:
  void SetUp() override { dlg_.show(); }
  void TearDown() override { dlg_.reject(); }

  // Reads a cell as display text straight from the list's model.
  QString Cell(int row, int column) {
    return dlg_.EventsList().Model().index(row, column).data().toString();
  }
  QStringList Column(int column) {
    QStringList texts;
    for (int row = 0; row < dlg_.EventsList().Model().rowCount(); ++row)
      texts << Cell(row, column);
    return texts;
  }
  void ClickTitle(int column, Qt::MouseButton button = Qt::LeftButton) {
    QHeaderView& header = dlg_.EventsList().Header();
    // Clicks the middle of the section in header viewport coordinates, so the click lands on that
    // column's title whatever the scroll position.
    const QPoint at(header.sectionViewportPosition(column) + header.sectionSize(column) / 2,
                    header.height() / 2);
    QTest::mouseClick(header.viewport(), button, {}, at);
  }
  std::string LogPath() { return dir_.File("Kestrelon.dat"); }

  // Declaration order matters: the working directory needs dir_, and the dialog needs frame_ to be
  // constructed first.
  TempDir dir_;
  ScopedCwd cwd_{dir_.Path()};
  FakeDetailsFrame frame_;
  CDetailsDlg dlg_{frame_};
};

TEST_F(EventsList, ShowsTheResultLinesNewestFirstAndSkipsWhatCannotBeSplit) {
  const std::string longHost(120, 'h');
  const std::string longDescription(80, 'd');
  // Start and stop lines, blank lines and the cut-off last line cannot be split into fields, so
  // only the three result lines become rows.
  Write(LogPath(), "Kestrelon started at 12/01/26 10:00:00\n\n" +
                       Line("10:00:01", "alpha", "N/A", "N/A", "", "Host is alive") +
                       Line("10:00:02", "web", "80", "TCP", "shop", "Service failed") +
                       Line("10:00:03", longHost, "N/A", "N/A", longDescription, "No answer from host") +
                       "\nKestrelon terminated at 12/01/26 11:00:00\n\n" +
                       "Time: 10:00:04 Host: beta Port: N/A Protocol: N/A Descr");
  dlg_.findChild<QTabBar*>(QStringLiteral("1006"))->setCurrentIndex(1);
  // Rows are in reverse file order, newest first, and the 120-character host and 80-character
  // description are shown whole.
  ASSERT_EQ(dlg_.EventsList().Model().rowCount(), 3);
  EXPECT_EQ(Column(0), (QStringList{"10:00:03", "10:00:02", "10:00:01"}));
  EXPECT_EQ(Cell(0, 1), QString::fromStdString(longHost));
  EXPECT_EQ(Cell(0, 4), QString::fromStdString(longDescription));
  EXPECT_EQ(Cell(1, 2), "80");
  EXPECT_EQ(Cell(1, 3), "TCP");
  EXPECT_EQ(Cell(2, 4), "");
  EXPECT_EQ(Column(5), (QStringList{"No answer from host", "Service failed", "Host is alive"}));
  const auto picture = [&](int row) {
    return dlg_.EventsList().Model().Picture(row);
  };
  // Failure statuses get the bad picture and "Host is alive" the good one.
  EXPECT_EQ(picture(0), kBadEventImage);
  EXPECT_EQ(picture(1), kBadEventImage);
  EXPECT_EQ(picture(2), kGoodEventImage);
}

TEST_F(EventsList, OpenShowsAnArchiveUntilTheTabIsSelectedAgain) {
  Write(LogPath(), Line("now", "current", "N/A", "N/A", "", "Host is alive"));
  const std::string archive = dir_.File("12-01-26 09.00.00.log");
  Write(archive, Line("then", "old", "N/A", "N/A", "", "Host is alive"));
  QTabBar* tabs = dlg_.findChild<QTabBar*>(QStringLiteral("1006"));
  tabs->setCurrentIndex(1);
  EXPECT_EQ(Column(1), QStringList{"current"});

  FileDialogs::Hook hook;
  // The hook answers the next file dialog with this path instead of showing one.
  FileDialogs::PushAnswer(QString::fromStdString(archive));
  dlg_.OnCommand(1015);
  EXPECT_EQ(FileDialogs::TakeFilters(), std::vector<QString>{"LOG Files (*.log)"});
  EXPECT_EQ(Column(1), QStringList{"old"});
  // With no answer pushed, the dialog counts as cancelled and the shown archive stays.
  dlg_.OnCommand(1015);  // cancelled: the archive stays
  EXPECT_EQ(Column(1), QStringList{"old"});
  FileDialogs::PushAnswer(QString::fromStdString(dir_.File("missing.log")));
  dlg_.OnCommand(1015);
  // A path that does not exist empties the list rather than keeping the previous rows.
  EXPECT_EQ(dlg_.EventsList().Model().rowCount(), 0);

  tabs->setCurrentIndex(0);
  // Selecting the tab again reloads the current log over any archive.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(Column(1), QStringList{"current"});
}

TEST_F(EventsList, OpenTakesATypedNameThatDoesNotExistAndShowsNothing) {
  Write(LogPath(), Line("now", "current", "N/A", "N/A", "", "Host is alive"));
  dlg_.findChild<QTabBar*>(QStringLiteral("1006"))->setCurrentIndex(1);
  ASSERT_EQ(dlg_.EventsList().Model().rowCount(), 1);

  bool accepted = false;
  // Drives the real QFileDialog: types a missing name and presses Open. Any message box the dialog
  // raises is refused.
  OnNextModal([&](QDialog* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QString::fromStdString(dir_.File("missing.log")));
    // A refusal comes as a box of the file dialog's own.
    OnNextModal([](QDialog* box) {
      if (qobject_cast<QMessageBox*>(box)) box->reject();
    });
    dialog->accept();  // the Open button
    // The dialog counts as accepted only if it closed. Otherwise it is rejected here so the test
    // does not hang.
    accepted = !files->isVisible();
    if (!accepted) files->reject();
  });
  dlg_.OnCommand(1015);
  EXPECT_TRUE(accepted) << "the open-file dialog refused a name that does not exist";
  EXPECT_EQ(dlg_.EventsList().Model().rowCount(), 0);
}

TEST_F(EventsList, TitleClicksSortByTextAndReverse) {
  // File order; the list starts newest first.
  Write(LogPath(), Line("3", "b", "N/A", "N/A", "", "Host is alive") +
                       Line("1", "B", "N/A", "N/A", "", "Host is alive") +
                       Line("10", "a", "N/A", "N/A", "", "Service failed") +
                       Line("2", "b", "N/A", "N/A", "", "Host is alive") +
                       Line("9", "b", "N/A", "N/A", "", "Host is alive"));
  dlg_.findChild<QTabBar*>(QStringLiteral("1006"))->setCurrentIndex(1);
  // Newest first is the reverse of file order: 9, 2, 10, 1, 3.
  ASSERT_EQ(Column(0), (QStringList{"9", "2", "10", "1", "3"}));
  // Select the row "10" and follow it.
  dlg_.EventsList().setCurrentIndex(dlg_.EventsList().Model().index(2, 0));

  struct Step {
    int column;
    Qt::MouseButton button;
    QStringList times;  // column 0 afterwards
    bool ascending;
  };
  // Left clicks on the same title flip the direction, and a right click changes nothing. Sorting
  // compares text, so "10" comes before "2" and "B" before "a", and ties keep their previous
  // order.
  const Step steps[] = {
      {0, Qt::LeftButton, {"1", "10", "2", "3", "9"}, true},   // by text: 10 before 2
      {0, Qt::LeftButton, {"9", "3", "2", "10", "1"}, false},
      {0, Qt::RightButton, {"9", "3", "2", "10", "1"}, false},
      // Equal hosts "b" keep their order (3, 2, 9 from the previous step).
      {1, Qt::LeftButton, {"1", "10", "9", "3", "2"}, true},  // "B" < "a" < "b"
  };
  CSortHeaderCtrl& header = dlg_.EventsList().Header();
  for (const Step& s : steps) {
    ClickTitle(s.column, s.button);
    EXPECT_EQ(Column(0), s.times) << s.column;
    EXPECT_TRUE(header.isSortIndicatorShown());
    EXPECT_EQ(header.sortIndicatorSection(), s.column);
    EXPECT_EQ(dlg_.EventsList().SortAscending(), s.ascending);
    // The selection follows row "10" through every sort, wherever it moves.
    const QModelIndexList selected = dlg_.EventsList().selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(Cell(selected[0].row(), 0), "10");
  }

  // A reload drops the sort and its arrow but keeps the last direction, so the next click on
  // column 1 sorts descending.
  dlg_.OnCommand(1016);  // reload: unsorted, no arrow, but the list remembers
  EXPECT_FALSE(header.isSortIndicatorShown());
  EXPECT_EQ(Column(0), (QStringList{"9", "2", "10", "1", "3"}));
  ClickTitle(1);
  EXPECT_EQ(Column(1), (QStringList{"b", "b", "b", "a", "B"}));
  EXPECT_FALSE(dlg_.EventsList().SortAscending());
}

TEST_F(EventsList, HugeFieldsShowCutAndCrLfLogsShowGoodLinesGood) {
  // One description of 2^20 characters, and a second whose text contains " Status: ". Both lines
  // end in CR LF.
  Write(LogPath(), "Time: 1 Host: h Port: N/A Protocol: N/A Description: " +
                       std::string(1 << 20, 'd') + " Status: Host is alive\r\n" +
                       "Time: 2 Host: h Port: N/A Protocol: N/A Description: Backup Status: see "
                       "wiki Status: Service OK\r\n");
  dlg_.findChild<QTabBar*>(QStringLiteral("1006"))->setCurrentIndex(1);
  ASSERT_EQ(dlg_.EventsList().Model().rowCount(), 2);
  // Only the last " Status: " starts the status, so the earlier one stays part of the description.
  EXPECT_EQ(Cell(0, 4), "Backup Status: see wiki");
  // Over-long fields are cut to 255 characters plus an ellipsis (U+2026).
  EXPECT_EQ(Cell(1, 4), QString(255, QChar('d')) + QChar(0x2026));
  EXPECT_EQ(Column(5), (QStringList{"Service OK", "Host is alive"}));
  EXPECT_EQ(dlg_.EventsList().Model().Picture(0), kGoodEventImage);
  EXPECT_EQ(dlg_.EventsList().Model().Picture(1), kGoodEventImage);
  EXPECT_LT(dlg_.EventsList().sizeHintForRow(1), 60) << "a cut field keeps its row one line high";
}

TEST_F(EventsList, ANoteAfterTheRowsTellsOfResultsLeftOutAndStaysLastWhenSorted) {
  EventsModel& model = dlg_.EventsList().Model();
  EventFileContents contents;
  // Rows are fed to the model directly, bypassing the log file.
  for (const char* time : {"b", "a", "c"}) contents.rows.push_back({{time, "h", "", "", "", ""}});
  contents.olderRowsLeftOut = 7;
  model.SetFileRows(std::move(contents));
  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.NoteRow(), 3);
  // The count of left-out rows becomes an extra row after the data, which sorting leaves last.
  // After Clear() there is no note and NoteRow() is -1.
  EXPECT_EQ(Cell(3, 0), "Older results not shown: 7 (the log is too large to show whole)");
  model.SortByColumn(0, true);
  EXPECT_EQ(Column(0).mid(0, 3), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(model.NoteRow(), 3);
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.NoteRow(), -1);
}

TEST_F(EventsList, ContextMenuOffersEverythingAlways) {
  std::unique_ptr<QMenu> menu = dlg_.EventsContextMenu();
  QStringList ids;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    ids << a->objectName();
    EXPECT_TRUE(a->isEnabled());
  }
  // All four items are enabled whether or not the list has rows or a selection.
  EXPECT_EQ(ids, (QStringList{"1015", "1016", "1017", "2"}));
}

}  // namespace
}  // namespace kestrelon::test
