// The History window offscreen: the figures, the cursor, CSV written and
// read back, and why history pauses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "desktop/FileDialogs.h"
#include "history/HistoryStore.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dialogs/WidgetTestSupport.h"
#include "ui/history/CHistoryDlg.h"

namespace kestrelon::test {
namespace {

// A fixed instant rounded down to a whole hour; kNow is ten hours after it.
constexpr std::int64_t kT = 1'780'000'000 / kHour * kHour;
constexpr std::int64_t kNow = kT + 10 * kHour;

class HistoryWindow : public ::testing::Test {
 protected:
  // The last hour before kNow: 30 good at 2 ms, 10 without answer, 20 good at 4 ms.
  void SetUp() override {
    HistoryStore store(path_, false);
    std::vector<CheckSample> samples;
    std::int64_t t = kNow - kHour;
    for (int i = 0; i < 60; ++i, t += 60) {
      // Minutes 30 to 39 go unanswered; round trips are 2000 us before them and 4000 us after.
      const int result = i >= 30 && i < 40 ? NoAnswer : Alive;
      const std::optional<std::int64_t> rtt =
          result == NoAnswer ? std::nullopt : std::optional<std::int64_t>(i < 30 ? 2000 : 4000);
      samples.push_back({t, IdentityOf("alpha", 0, 0, 0), result, rtt});
    }
    store.Add(samples);
    host_.name = "Alpha";
  }
  QString Text(const QWidget& root, int id) { return Control<QLabel>(&root, id)->text(); }

  TempDir dir_;
  std::string path_ = dir_.File("history.sqlite");
  HostRecord host_;
};

TEST_F(HistoryWindow, ShowsTheFiguresOfTheChosenRange) {
  // The last argument supplies the current time, pinned to kNow so the ranges end there.
  CHistoryDlg window(host_, path_, {}, [] { return kNow; });
  EXPECT_EQ(window.windowTitle(), "Kestrelon - History - Alpha");
  QStringList ranges;
  auto* range = Control<QComboBox>(&window, kHistoryRangeId);
  for (int i = 0; i < range->count(); ++i) ranges << range->itemText(i);
  EXPECT_EQ(ranges, QStringList({"1 hour", "24 hours", "7 days", "30 days", "1 year"}));
  EXPECT_EQ(range->currentText(), "24 hours");

  // Over 24 hours only the stored hour counts: 50 good of 60 is 83.33 %, one outage of 10 minutes,
  // an average of (30 x 2 + 20 x 4) / 50 = 2.80 ms, and a median of 2 ms because 30 of the 50
  // answers took that long.
  EXPECT_EQ(Text(window, kHistoryUptimeId), "83.33 %");
  EXPECT_EQ(Text(window, kHistoryOutagesId), "1");
  EXPECT_EQ(Text(window, kHistoryLongestId), "10 min");
  EXPECT_EQ(Text(window, kHistoryAverageId), "2.80 ms");
  EXPECT_EQ(Text(window, kHistoryP95Id), "4.00 ms");
  EXPECT_EQ(Text(window, kHistoryMedianId), "2.00 ms");
  EXPECT_EQ(Text(window, kHistoryLossId), "16.7 %") << "one echo a check, 10 of 60 unanswered";
  EXPECT_FALSE(Control<QLabel>(&window, kHistoryStateId)->isVisibleTo(&window));

  window.SetRange(0);
  EXPECT_EQ(window.Shown().checks.size(), 60u) << "the hour before now, its first second included";
  // Half an hour later the one-hour range starts at minute 30, so 20 good of 30 gives 66.666 %,
  // shown as 66.66.
  auto later = [] { return kNow + 30 * 60; };
  CHistoryDlg halfAnHourLater(host_, path_, {}, later);
  halfAnHourLater.SetRange(0);
  EXPECT_EQ(Text(halfAnHourLater, kHistoryUptimeId), "66.66 %") << "30 minutes, 20 good, rounded down";
}

TEST_F(HistoryWindow, TheCursorFollowsTheArrowKeysAndTheMouse) {
  CHistoryDlg window(host_, path_, {}, [] { return kNow; });
  window.resize(900, 400);
  window.show();
  window.SetRange(0);
  HistoryGraph& graph = window.Graph();
  // The first Right selects point 0, thirty more reach point 30 (the first unanswered minute), and
  // Left steps back to 29.
  QTest::keyClick(&graph, Qt::Key_Right);
  EXPECT_EQ(graph.CursorPoint(), 0u);
  EXPECT_TRUE(graph.CursorText().endsWith("Host is alive   2.00 ms")) << graph.CursorText().toStdString();
  for (int i = 0; i < 30; ++i) QTest::keyClick(&graph, Qt::Key_Right);
  EXPECT_TRUE(graph.CursorText().endsWith("No answer from host"));
  EXPECT_EQ(Text(window, kHistoryCursorId), graph.CursorText());
  QTest::keyClick(&graph, Qt::Key_Left);
  EXPECT_EQ(graph.CursorPoint(), 29u);

  // Five minutes before kNow is the check made at minute 55, one of the 4 ms answers.
  QTest::mouseMove(&graph, QPoint(graph.XOf(kNow - 5 * 60), graph.Plot().center().y()));
  EXPECT_EQ(graph.CursorPoint(), 55u);
  EXPECT_TRUE(graph.CursorText().endsWith("Host is alive   4.00 ms"));
}

// A long cursor text (a week's column of checks) must not widen the window:
// the graph would be laid out afresh at every move.
TEST_F(HistoryWindow, TheCursorTextLeavesTheGraphItsSize) {
  CHistoryDlg window(host_, path_, {}, [] { return kNow; });
  // Index 2 is the 7-day range in the combo's order; the window is set to its least size so any
  // widening would show.
  window.SetRange(2);
  window.resize(window.minimumSizeHint());
  window.show();
  HistoryGraph& graph = window.Graph();
  QApplication::processEvents();
  graph.grab();
  const QSize size = graph.size();
  const int aggregations = graph.Aggregations();
  // Forty steps left land on a column that holds several checks, and its text then carries min,
  // avg and max.
  for (int i = 0; i < 40; ++i) QTest::keyClick(&graph, Qt::Key_Left);
  ASSERT_TRUE(graph.CursorText().contains("min ")) << graph.CursorText().toStdString();
  QApplication::processEvents();
  graph.grab();
  EXPECT_EQ(graph.size(), size);
  EXPECT_EQ(graph.Aggregations(), aggregations);
}

TEST_F(HistoryWindow, ExportWritesTheRangeAsCsv) {
  CHistoryDlg window(host_, path_, {}, [] { return kNow; });
  FileDialogs::Hook dialogs;
  const QString csv = QString::fromStdString(dir_.File("alpha.csv"));
  // The file dialog is answered with this path instead of being shown.
  FileDialogs::PushAnswer(csv);
  window.Export();
  EXPECT_EQ(FileDialogs::TakeFilters(), std::vector<QString>{"CSV Files (*.csv)"});
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  // A header and then one row per stored check.
  ASSERT_EQ(lines.size(), 61);
  EXPECT_EQ(lines[0], "Time (ISO 8601),Checks,Good,Failures,Unknown,Result,RTT (ms),RTT min (ms),RTT max (ms)");
  // Row 1 is minute 0 at 2 ms, and row 31 is minute 30, the first unanswered one.
  EXPECT_TRUE(lines[1].endsWith(",1,1,0,0,Host is alive,2.000,,")) << lines[1].toStdString();
  EXPECT_TRUE(lines[31].endsWith(",1,0,1,0,No answer from host,,,"));

  ScopedMessageBoxAnswers boxes;
  // A path inside a folder that does not exist cannot be written, and that must raise exactly one
  // message box.
  FileDialogs::PushAnswer(QString::fromStdString(dir_.File("missing/folder/alpha.csv")));
  window.Export();
  EXPECT_EQ(ShownTexts().size(), 1u) << "a file that cannot be written is reported";
}

TEST_F(HistoryWindow, SaysWhyHistoryIsNotWritten) {
  HistoryStatus paused;
  paused.paused = true;
  paused.reason = "The disk is full.";
  CHistoryDlg window(host_, path_, paused, [] { return kNow; });
  EXPECT_EQ(Text(window, kHistoryStateId),
            "History is paused: The disk is full. It goes on by itself once that is mended.");
  EXPECT_EQ(Text(window, kHistoryUptimeId), "83.33 %") << "what was kept is still shown";

  HistoryStatus held;
  held.pruneHeld = "the clock jumped 730 days ahead.";
  CHistoryDlg heldBack(host_, path_, held, [] { return kNow; });
  EXPECT_EQ(Text(heldBack, kHistoryStateId),
            "Old checks are kept as they are, because the clock jumped 730 days ahead.");

  // An empty path means no history is kept: a state line and a dash in place of each figure.
  CHistoryDlg none(host_, "", {}, [] { return kNow; });
  EXPECT_EQ(Text(none, kHistoryStateId), "No history is kept.");
  EXPECT_EQ(Text(none, kHistoryUptimeId), "-");
}

}  // namespace
}  // namespace kestrelon::test
