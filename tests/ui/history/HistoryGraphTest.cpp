// The History graph offscreen: what its pixel columns hold, the pixels at
// known times, labels that fit, nothing outside the plot, dark themes.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include "model/HostRecord.h"
#include "ui/history/HistoryGraph.h"

namespace kestrelon::test {
namespace {

// A fixed instant rounded down to a whole number of days by integer division, so offsets in days,
// hours and minutes from it fall on round times.
constexpr std::int64_t kT = 1'780'000'000 / kDay * kDay;

QColor PixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Round trips are in microseconds, and interval is the number of seconds the check stands for.
Check Answered(std::int64_t time, std::int64_t us, std::int64_t interval = 60) {
  return {time, Alive, us, interval};
}
Check Unanswered(std::int64_t time, std::int64_t interval = 60) { return {time, NoAnswer, std::nullopt, interval}; }

// A week of checks a minute apart at 10-30 ms, one of them unanswered.
SeriesHistory WeekWithOneFailure(std::int64_t failedAt) {
  SeriesHistory week;
  for (std::int64_t t = kT; t < kT + 7 * kDay; t += 60)
    week.checks.push_back(t == failedAt ? Unanswered(t) : Answered(t, 10'000 + t / 60 % 3 * 10'000));
  return week;
}

TEST(GraphColumns, HoldMedianSpreadAndLossOfTheirChecksAndHours) {
  // Four one-minute columns of checks 10 s apart: a lot of loss, a little,
  // none checked, an unknown host.
  SeriesHistory h;
  // Column 0 holds answers of 1, 3, 2 and 9 ms plus one loss: 5 checks, median 2 ms and average
  // 15000 / 4 = 3750 us.
  h.checks = {Answered(kT, 1000, 10), Answered(kT + 10, 3000, 10), Answered(kT + 20, 2000, 10),
              Unanswered(kT + 30, 10), Answered(kT + 40, 9000, 10)};
  // Column 1 holds checks 5 s apart from kT + 60 to kT + 105 with the fifth unanswered; the nine
  // answers run from 4000 to 4900 us without 4400, giving a median of 4500 and 4200 and 4700 as
  // the third and seventh.
  for (int i = 0; i < 10; ++i)
    h.checks.push_back(i == 4 ? Unanswered(kT + 60 + i * 5, 10) : Answered(kT + 60 + i * 5, 4000 + i * 100, 10));
  // This check falls at the start of column 3, which leaves column 2 (kT + 120 to kT + 180) with
  // no check at all.
  h.checks.push_back({kT + 180, HostUnknown, std::nullopt, 10});
  const std::vector<GraphColumn> columns = ColumnsOf(h, kT, kT + 240, 4);
  ASSERT_EQ(columns.size(), 4u);

  EXPECT_EQ(columns[0].checks, 5);
  EXPECT_EQ(columns[0].lost, 1);
  EXPECT_EQ(columns[0].Loss(), LossLevel::Lot) << "1 in 5";
  EXPECT_EQ(columns[0].medianUs, 2000);
  EXPECT_EQ(columns[0].minUs, 1000);
  EXPECT_EQ(columns[0].maxUs, 9000);
  EXPECT_EQ(columns[0].avgUs, 3750);
  EXPECT_TRUE(columns[0].good && columns[0].failed);

  EXPECT_EQ(columns[1].Loss(), LossLevel::Little) << "1 in 10";
  EXPECT_EQ(columns[1].medianUs, 4500);
  EXPECT_EQ(columns[1].lowUs, 4200);
  EXPECT_EQ(columns[1].highUs, 4700);

  EXPECT_FALSE(columns[2].medianUs) << "no check reaches it";
  EXPECT_FALSE(columns[2].good || columns[2].failed || columns[2].unknown);
  EXPECT_TRUE(columns[3].unknown);
  EXPECT_EQ(columns[3].checks, 0) << "nothing was sent to an unknown host";
}

TEST(GraphColumns, SummaryHoursAreColumnsLikeSingleChecks) {
  SeriesHistory h;
  // Six columns over three hours are each half an hour wide: the first hour fills columns 0 and 1,
  // the second fills 2 and 3, and the minutely checks fill 4 and 5.
  h.hours = {{kT, 60, 6, 0, 54, 1000, 2000, 8000}, {kT + kHour, 60, 60, 0, 0, 0, 0, 0}};
  for (std::int64_t t = kT + 2 * kHour; t < kT + 3 * kHour; t += 60) h.checks.push_back(Answered(t, 3000));
  const std::vector<GraphColumn> columns = ColumnsOf(h, kT, kT + 3 * kHour, 6);

  for (int i : {0, 1}) {
    EXPECT_EQ(columns[i].medianUs, 2000) << "the hour's average stands for its checks";
    EXPECT_EQ(columns[i].minUs, 1000);
    EXPECT_EQ(columns[i].maxUs, 8000);
    EXPECT_EQ(columns[i].Loss(), LossLevel::Little);
  }
  // The second hour failed entirely, so its loss is total and it has no round trip to draw.
  EXPECT_EQ(columns[2].Loss(), LossLevel::All);
  EXPECT_TRUE(columns[2].failed);
  EXPECT_FALSE(columns[2].medianUs);
  EXPECT_EQ(columns[4].medianUs, 3000);
  EXPECT_EQ(columns[4].Loss(), LossLevel::None);
}

// While the own network was down the host's checks tell nothing of it: the
// time is drawn as such, and its unanswered checks are no loss.
TEST(GraphColumns, OwnNetworkDownIsNeitherFailedNorLoss) {
  SeriesHistory h;
  // Checks every 10 s over four one-minute columns; only those in column 1 go unanswered, and the
  // link-down span covers exactly that minute.
  for (std::int64_t t = kT; t < kT + 240; t += 10)
    h.checks.push_back(t >= kT + 60 && t < kT + 120 ? Unanswered(t, 10) : Answered(t, 2000, 10));
  h.linkDown = {{kT + 60, kT + 120}};
  const std::vector<GraphColumn> columns = ColumnsOf(h, kT, kT + 240, 4);
  EXPECT_TRUE(columns[1].linkDown);
  EXPECT_FALSE(columns[1].failed);
  EXPECT_EQ(columns[1].lost, 0);
  // Checks made while the link was down are left out of the count entirely, not only out of the
  // losses.
  EXPECT_EQ(columns[1].checks, 0);

  SeriesHistory hour;
  // The summary hour has 60 checks, 10 of them made while the link was down and none of those
  // good; dropping them leaves 50 checks and no loss.
  hour.hours = {{kT, 60, 10, 0, 50, 1000, 2000, 3000}};
  hour.hours[0].linkDownChecks = 10;
  hour.hours[0].linkDownGood = 0;
  const GraphColumn summarised = ColumnsOf(hour, kT, kT + kHour, 1)[0];
  EXPECT_EQ(summarised.checks, 50);
  EXPECT_EQ(summarised.Loss(), LossLevel::None);
}

// Half a minute of own network down in a week 340 px wide, and an hour of it.
TEST(HistoryGraph, OwnNetworkDownShowsHoweverShort) {
  SeriesHistory week = WeekWithOneFailure(-1);
  // At roughly 1800 s a pixel or more, the 30 s blip is about a sixtieth of a pixel, while the
  // other span lasts a full hour.
  const std::int64_t blip = kT + 2 * kDay + 600, hour = kT + 4 * kDay;
  week.linkDown = {{blip, blip + 30}, {hour, hour + kHour}};
  HistoryGraph graph;
  graph.resize(340, 200);
  graph.SetHistory(week, kT, kT + 7 * kDay);
  const QImage image = graph.grab().toImage();
  const GraphPalette c = graph.Colours();
  // In the blip's column the top row shows link down and the bottom row still shows good, so a
  // short span is drawn as a strip instead of filling the column.
  EXPECT_EQ(PixelAt(image, graph.XOf(blip), graph.Plot().top() + 1), c.linkDown);
  EXPECT_EQ(PixelAt(image, graph.XOf(blip), graph.Plot().bottom() - 1), c.good) << "a strip where it went well";
  EXPECT_EQ(PixelAt(image, graph.XOf(hour + kHour / 2), graph.Plot().bottom() - 1), c.linkDown);
  EXPECT_NE(c.linkDown, c.failed);
  EXPECT_NE(c.linkDown, c.unknown);
}

// Aggregations counts how often the columns were worked out; painting, moving the cursor and
// hovering must leave it alone, while a new width or range must raise it.
TEST(HistoryGraph, WorksOutItsColumnsOncePerRangeAndSize) {
  HistoryGraph graph;
  graph.resize(1000, 300);
  graph.SetHistory(WeekWithOneFailure(-1), kT, kT + 7 * kDay);
  graph.grab();
  EXPECT_EQ(graph.Aggregations(), 1);
  graph.grab();
  graph.MoveCursorTo(kT + 3 * kDay);
  QTest::mouseMove(&graph, graph.Plot().center());
  graph.grab();
  EXPECT_EQ(graph.Aggregations(), 1) << "a repaint reuses them";

  graph.resize(700, 300);
  graph.grab();
  EXPECT_EQ(graph.Aggregations(), 2);
  graph.SetHistory(WeekWithOneFailure(-1), kT, kT + 6 * kDay);
  graph.grab();
  EXPECT_EQ(graph.Aggregations(), 3);
}

TEST(HistoryGraph, TheCursorTellsTheLowestAverageAndHighestOfItsColumn) {
  HistoryGraph graph;
  graph.resize(700, 300);
  // A column is a quarter of an hour or more wide.
  const std::int64_t at = kT + kDay;
  // Three checks 20 s apart share a column; the cursor on the middle one shows its own 20 ms and
  // the column's min 10, average (10 + 20 + 60) / 3 = 30 and max 60.
  graph.SetHistory({{}, {Answered(at, 10'000), Answered(at + 20, 20'000), Answered(at + 40, 60'000)}}, kT,
                   kT + 7 * kDay);
  graph.MoveCursorTo(at + 20);
  EXPECT_TRUE(graph.CursorText().endsWith("Host is alive   20.0 ms   min 10.0, avg 30.0, max 60.0 ms"))
      << graph.CursorText().toStdString();
}

TEST(HistoryGraph, DrawsGroundSmokeAndMedianWhereTheirTimesAre) {
  // Summary hours 0-1 (the second all failed), checks from hour 4:
  // 10 good at 3 ms, 5 unknown, a gap of an hour, 10 good at 1 ms.
  SeriesHistory h;
  // The first summary hour is all good, with lowest 2, average 4 and highest 8 ms.
  h.hours = {{kT, 60, 0, 0, 60, 2000, 4000, 8000}, {kT + kHour, 60, 60, 0, 0, 0, 0, 0}};
  std::int64_t t = kT + 4 * kHour;
  for (int i = 0; i < 10; ++i, t += 60) h.checks.push_back({t, Alive, 3000});
  const std::int64_t unknownAt = t;
  for (int i = 0; i < 5; ++i, t += 60) h.checks.push_back({t, HostUnknown, std::nullopt});
  // gapAt lies ten minutes into the checkless hour before the last ten checks.
  const std::int64_t gapAt = t + 10 * 60;
  t += kHour;
  const std::int64_t lastAt = t;
  for (int i = 0; i < 10; ++i, t += 60) h.checks.push_back({t, Alive, 1000});

  HistoryGraph graph;
  graph.resize(900, 300);
  graph.SetHistory(h, kT, kT + 6 * kHour);
  const QImage image = graph.grab().toImage();
  const GraphPalette colours = graph.Colours();
  const int middle = graph.Plot().center().y();
  const int high = graph.Plot().top() + 3;  // above every round trip drawn

  // The middle of the failed hour, and a point two minutes into the unknown checks, show their own
  // colours across the plot's middle.
  EXPECT_EQ(PixelAt(image, graph.XOf(kT + kHour + kHour / 2), middle), colours.failed);
  EXPECT_EQ(PixelAt(image, graph.XOf(unknownAt + 120), middle), colours.unknown);
  EXPECT_EQ(PixelAt(image, graph.XOf(gapAt), middle), colours.plot) << "no checks: blank";
  EXPECT_EQ(PixelAt(image, graph.XOf(kT + 3 * kHour), middle), colours.plot);
  // High above the 3 ms round trips the good column's ground still shows, because good checks
  // colour the whole height behind them.
  EXPECT_EQ(PixelAt(image, graph.XOf(kT + 4 * kHour + 150), high), colours.good);
  // The summary hour: smoke from its lowest to its highest, its average as the median.
  const int hourX = graph.XOf(kT + kHour / 4);
  // 7 ms lies between the hour's lowest 2 and highest 8 ms, so it shows smoke; 1 ms lies below the
  // lowest and shows ground; 4 ms, the average, is drawn as the median.
  EXPECT_EQ(PixelAt(image, hourX, graph.YOf(7000)), colours.smoke);
  EXPECT_EQ(PixelAt(image, hourX, graph.YOf(1000)), colours.good) << "below the lowest";
  EXPECT_EQ(PixelAt(image, hourX, graph.YOf(4000)), colours.MedianFor(LossLevel::None));
  // The round trip of single checks.
  EXPECT_EQ(PixelAt(image, graph.XOf(kT + 4 * kHour + 150), graph.YOf(3000)), colours.MedianFor(LossLevel::None));
  EXPECT_EQ(PixelAt(image, graph.XOf(lastAt + 150), graph.YOf(1000)), colours.MedianFor(LossLevel::None));
  // At 3 ms the last checks' column shows only ground, since all of its checks took 1 ms.
  EXPECT_EQ(PixelAt(image, graph.XOf(lastAt + 150), graph.YOf(3000)), colours.good);
}

TEST(HistoryGraph, HourlyChecksAfterAnHourOfMinutelyOnesAreALineNotGaps) {
  SeriesHistory h;
  // The later checks carry a 3600 s interval, so each covers its whole hour and the time between
  // them is drawn instead of left blank.
  for (std::int64_t t = kT; t < kT + kHour; t += 60) h.checks.push_back({t, Alive, 4000, 60});
  for (std::int64_t t = kT + kHour; t < kT + 6 * kHour; t += kHour) h.checks.push_back({t, Alive, 2000, kHour});
  HistoryGraph graph;
  graph.resize(900, 300);
  graph.SetHistory(h, kT, kT + 6 * kHour);
  const QImage image = graph.grab().toImage();
  const int x = graph.XOf(kT + 3 * kHour + kHour / 2);
  EXPECT_EQ(PixelAt(image, x, graph.YOf(2000)), graph.Colours().MedianFor(LossLevel::None));
  EXPECT_EQ(PixelAt(image, x, graph.Plot().top() + 3), graph.Colours().good) << "covered, not blank";
}

// A minute without answer in a week 340 px wide: a fifth of a pixel, which
// the column's ground still shows.
TEST(HistoryGraph, AnOutageNarrowerThanAPixelStaysVisible) {
  const std::int64_t failedAt = kT + 3 * kDay + 7 * 60;
  HistoryGraph graph;
  graph.resize(340, 200);
  graph.SetHistory(WeekWithOneFailure(failedAt), kT, kT + 7 * kDay);
  const QImage image = graph.grab().toImage();
  const int x = graph.XOf(failedAt);
  // The failed minute's column is failed at the top, while two pixels to the right is good again.
  EXPECT_EQ(PixelAt(image, x, graph.Plot().top() + 1), graph.Colours().failed);
  EXPECT_EQ(PixelAt(image, x + 2, graph.Plot().top() + 1), graph.Colours().good);
}

// Summary hours from before the range and round trips up to the scale's top:
// outside the plot only labels, the frame and the legend's own swatches.
TEST(HistoryGraph, DrawsNothingOfTheRangeOutsideThePlot) {
  SeriesHistory h;
  // The first hour, all failed, begins before the range start at kT + kHour / 2; the others and
  // the second day's minutely checks reach 50 ms, the top of the scale.
  for (std::int64_t hour = kT; hour < kT + kDay; hour += kHour)
    h.hours.push_back({hour, 60, hour == kT ? 60 : 6, 0, hour == kT ? 0 : 54, 1000, 20'000, 50'000});
  for (std::int64_t t = kT + kDay; t < kT + 2 * kDay; t += 60) h.checks.push_back(Answered(t, 50'000));
  HistoryGraph graph;
  // Labels in blue: their smoothed edges are no grey of the smoke.
  QPalette palette = graph.palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  graph.setPalette(palette);
  graph.resize(640, 280);
  graph.SetHistory(h, kT + kHour / 2, kT + 2 * kDay);
  const QImage image = graph.grab().toImage();
  const GraphPalette c = graph.Colours();
  // These are the data colours; none may appear outside the plot and the legend swatches.
  const std::vector<QColor> drawn{c.good,  c.failed,    c.linkDown,  c.smoke,
                                  c.core, c.median[0], c.median[1], c.median[2]};
  QRegion allowed(graph.Plot());
  for (const HistoryGraph::LegendItem& item : graph.Legend()) allowed += item.swatch;
  int outside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!allowed.contains(QPoint(x, y)) && std::ranges::count(drawn, image.pixelColor(x, y)) > 0) ++outside;
  EXPECT_EQ(outside, 0);
  // The hour that began before the range start is still drawn from the plot's left edge.
  EXPECT_EQ(PixelAt(image, graph.Plot().left(), graph.Plot().center().y()), c.failed) << "the first hour is drawn";
}

// Labels at round times, apart from each other and from the legend, at the
// widths a 1280 px screen gives at twice the scale and with large fonts.
TEST(HistoryGraph, TimeLabelsAreRoundAndNeverOverlap) {
  // The old default is kept for restoring; English (UK) fixes the day and month names and the
  // 24-hour times that the patterns expect.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  struct Case {
    std::int64_t range;
    QRegularExpression label;
  };
  const Case cases[] = {{kHour, QRegularExpression("^\\d\\d:\\d\\d$")},
                        {kDay, QRegularExpression("^\\d\\d:00$")},
                        {7 * kDay, QRegularExpression("^((Mon|Tue|Wed|Thu|Fri|Sat|Sun) \\d{1,2}|\\d\\d:00)$")},
                        {30 * kDay, QRegularExpression("^(Mon|Tue|Wed|Thu|Fri|Sat|Sun) \\d{1,2}$")},
                        {365 * kDay, QRegularExpression("^[A-Z][a-z]{2,3}$")}};
  // now falls 13 h 17 min into a day, off any round time, so round labels must be worked out and
  // cannot be copied from the range ends.
  const std::int64_t now = kT + 13 * kHour + 17 * 60;
  // Two font scales, three widths and five ranges give 30 graphs, each over an empty history.
  for (double fontScale : {1.0, 1.75})
    for (int width : {340, 640, 1000})
      for (const Case& c : cases) {
        HistoryGraph graph;
        QFont font = graph.font();
        font.setPointSizeF(font.pointSizeF() * fontScale);
        graph.setFont(font);
        graph.resize(width, 300);
        graph.SetHistory({}, now - c.range, now);
        const std::string where = std::to_string(width) + " px, font x" + std::to_string(fontScale) + ", " +
                                  std::to_string(c.range / kHour) + " h";
        const std::vector<HistoryGraph::Label>& labels = graph.TimeLabels();
        ASSERT_GE(labels.size(), 2u) << where;
        for (std::size_t i = 0; i < labels.size(); ++i) {
          EXPECT_TRUE(c.label.match(labels[i].text).hasMatch()) << where << ": " << labels[i].text.toStdString();
          EXPECT_TRUE(graph.rect().contains(labels[i].rect)) << where;
          // Labels sit below the plot, run left to right with a gap between each pair, and stay
          // clear of every legend label.
          EXPECT_GT(labels[i].rect.top(), graph.Plot().bottom()) << where;
          if (i > 0) {
            EXPECT_LT(labels[i - 1].rect.right(), labels[i].rect.left()) << where;
          }
          for (const HistoryGraph::LegendItem& item : graph.Legend())
            EXPECT_FALSE(labels[i].rect.intersects(item.label.rect)) << where;
        }
        for (const HistoryGraph::LegendItem& item : graph.Legend())
          EXPECT_TRUE(graph.rect().contains(item.label.rect)) << where << ": " << item.label.text.toStdString();
      }
  // At 640 px over a day, each six-hour mark must be among the labels.
  HistoryGraph day;
  day.resize(640, 300);
  day.SetHistory({}, now - kDay, now);
  QStringList texts;
  for (const HistoryGraph::Label& label : day.TimeLabels()) texts << label.text;
  for (const char* round : {"00:00", "06:00", "12:00", "18:00"}) EXPECT_TRUE(texts.contains(round)) << round;
  QLocale::setDefault(before);
}

TEST(HistoryGraph, FollowsADarkPalette) {
  const std::int64_t failedAt = kT + 2 * kDay;
  HistoryGraph light, dark;
  QPalette palette = dark.palette();
  palette.setColor(QPalette::Base, QColor(30, 30, 30));
  palette.setColor(QPalette::Window, QColor(45, 45, 45));
  palette.setColor(QPalette::Text, QColor(230, 230, 230));
  palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setPalette(palette);
  for (HistoryGraph* graph : {&light, &dark}) {
    graph->resize(640, 280);
    graph->SetHistory(WeekWithOneFailure(failedAt), kT, kT + 7 * kDay);
  }
  const QImage lightImage = light.grab().toImage(), darkImage = dark.grab().toImage();
  const int x = light.XOf(kT + kDay);
  struct Point {
    const char* what;
    int x, y;
  };
  // Probes are the ground at the plot top, the median at 20 ms, smoke at 25 ms between the 20 and
  // 30 ms answers, and the failed minute's column.
  const Point points[] = {{"ground", x, light.Plot().top() + 1},
                          {"median", x, light.YOf(20'000)},
                          {"smoke", x, light.YOf(25'000)},
                          {"failed", light.XOf(failedAt), light.Plot().top() + 1}};
  for (const Point& point : points)
    EXPECT_NE(PixelAt(lightImage, point.x, point.y), PixelAt(darkImage, point.x, point.y)) << point.what;
  // The dark plot's ground must itself be dark, and the median must be more than 80 lightness
  // above it.
  EXPECT_LT(PixelAt(darkImage, x, dark.Plot().top() + 1).lightness(), 80) << "a dark plot";
  const int contrast = PixelAt(darkImage, x, dark.YOf(20'000)).lightness() -
                       PixelAt(darkImage, x, dark.Plot().top() + 1).lightness();
  EXPECT_GT(contrast, 80) << "the median stands out on it";
}

}  // namespace
}  // namespace kestrelon::test
