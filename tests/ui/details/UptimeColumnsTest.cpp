// The uptime columns of the monitor list: keys, Show Fields rows, and the
// shares read from history, at most once a minute.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "history/HistoryStore.h"
#include "tests/ui/details/FakeDetailsFrame.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/details/CDetailsDlg.h"

namespace kestrelon::test {
namespace {

// A fixed clock handed to the frame as historyNow, so the 24-hour and 30-day windows do not depend
// on when the test runs; every sample below is placed relative to it.
constexpr std::int64_t kNow = 1'780'000'000;

// Each test gets a fresh history file in its own temporary directory and two hosts: "Alpha", which
// has history, and "web", which has none.
class UptimeColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_.historyPath = history_.File("history.sqlite");
    frame_.historyNow = kNow;
    frame_.AddHosts({MakeHost("Alpha"), MakeHost("web", 1, 80, Tcp)});
    // The store is a local, so it is closed at the end of SetUp, before any test builds a dialog
    // that reads the same file.
    HistoryStore store(frame_.historyPath, false);
    // The tests expect the samples under this key to show in row 0, the row of host "Alpha".
    const SeriesKey alpha = IdentityOf("alpha", 0, 0, 0);
    // Last day: 3 good, 1 failed; ten days ago: 4 more good.
    store.Add({{kNow - 4000, alpha, Alive, 900}, {kNow - 3000, alpha, NoAnswer, std::nullopt},
               {kNow - 2000, alpha, Alive, 900}, {kNow - 1000, alpha, Alive, 900}});
    // These four fall outside the last day but inside 30 days, so the day share is 3 of 4 = 75.00
    // % and the month share is 7 of 8 = 87.50 %.
    for (int i = 0; i < 4; ++i) store.Add({{kNow - 10 * kDay + i * 60, alpha, Alive, 800}});
  }
  // Returns the cell's display text; an empty string means no share has been read for that host
  // yet.
  QString Cell(CDetailsDlg& dlg, int row, int column) {
    return dlg.MonitorModel().index(row, column).data().toString();
  }

  // Declared before frame_, so it is destroyed after it and the file whose path frame_ holds
  // outlives the frame.
  TempDir history_;
  FakeDetailsFrame frame_;
};

TEST_F(UptimeColumns, AreHiddenAtFirstWithKeysInSectionMonitor) {
  {
    CDetailsDlg dlg(frame_);
    QHeaderView& header = *dlg.MonitorList().header();
    // Columns 18 and 19 are the uptime columns; a section size of 0 is how they start hidden.
    EXPECT_EQ(dlg.MonitorModel().headerData(18, Qt::Horizontal, Qt::DisplayRole), "Uptime 24h");
    EXPECT_EQ(dlg.MonitorModel().headerData(19, Qt::Horizontal, Qt::DisplayRole), "Uptime 30d");
    EXPECT_EQ(header.sectionSize(19), 0);
    dlg.reject();
  }
  // The inner block destroyed the dialog first, so the profile read back holds what the dialog
  // stored when it closed: width 0, plus a positive Hide Width to restore when shown.
  QtProfile stored = frame_.Reopened();
  for (const char* column : {"Uptime 24h", "Uptime 30d"}) {
    EXPECT_EQ(stored.GetInt("Monitor", std::string(column) + " Width", -1), 0);
    EXPECT_GT(stored.GetInt("Monitor", std::string(column) + " Hide Width", -1), 0) << "shown again";
  }
}

TEST_F(UptimeColumns, ShownColumnsTellTheShareOfGoodChecksAndReadAtMostOnceAMinute) {
  // Nonzero stored widths make both columns visible from the start, which is what makes the dialog
  // read history for them.
  frame_.Settings().WriteInt("Monitor", "Uptime 24h Width", 90);
  frame_.Settings().WriteInt("Monitor", "Uptime 30d Width", 90);
  CDetailsDlg dlg(frame_);
  const int day = 18, month = 19;
  // QTRY_COMPARE would fail QtTest, not this test: wait, then compare.
  QTest::qWaitFor([&] { return !Cell(dlg, 0, day).isEmpty(); });
  // 3 good of 4 checks in the last day; the month adds the 4 good checks from ten days ago.
  EXPECT_EQ(Cell(dlg, 0, day), "75.00 %");
  EXPECT_EQ(Cell(dlg, 0, month), "87.50 %");
  // Host "web" has no samples, so its cell stays empty rather than showing 0 %.
  EXPECT_EQ(Cell(dlg, 1, day), "") << "no checks kept for this host";

  // A fresh failed check; if history were read again, the day share would drop to 3 of 5 = 60.00
  // %.
  HistoryStore(frame_.historyPath, false).Add({{kNow - 10, IdentityOf("alpha", 0, 0, 0), NoAnswer, std::nullopt}});
  // Command 1013 opens a modal sheet, the Show Fields sheet in the last test; it is closed
  // straight away.
  OnNextModal([](QDialog* sheet) { sheet->reject(); });
  dlg.OnCommand(1013);  // the options ask for a read; within the minute there is none
  // Gives any queued read time to land before the cell is checked.
  QTest::qWait(300);
  EXPECT_EQ(Cell(dlg, 0, day), "75.00 %") << "read once a minute at most";
  dlg.reject();
}

TEST_F(UptimeColumns, ShowFieldsOffersThemUntickedByDefault) {
  CDetailsDlg dlg(frame_);
  QStringList rows;
  bool ticked = false;
  OnNextModal([&](QDialog* sheet) {
    auto* list = Control<QListWidget>(sheet, 1166);
    // Resetting to the defaults first means the ticks checked below are the default ones.
    Control<QPushButton>(sheet, 1169)->click();  // Use Default
    // Rows 18 and 19 of the field list line up with the column indexes of the uptime columns.
    for (int i = 18; i < 20; ++i) {
      rows << list->item(i)->text();
      ticked = ticked || list->item(i)->checkState() == Qt::Checked;
    }
    sheet->reject();
  });
  dlg.OnCommand(1013);
  EXPECT_EQ(rows, QStringList({"Uptime 24h", "Uptime 30d"}));
  EXPECT_FALSE(ticked);
  dlg.reject();
}

}  // namespace
}  // namespace kestrelon::test
