// Each check's echo figures as stored and read back, the distribution an
// hour keeps once summarised, and files from before they were kept.
#include <gtest/gtest.h>

#include "history/HistoryFigures.h"
#include "history/HistoryStore.h"
#include "history/PackedChecks.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// Integer division drops the seconds past the hour, so kT0 is an hour boundary and offsets from it
// fall in known hours.
constexpr std::int64_t kT0 = 1'780'000'000 / kHour * kHour;
const SeriesKey kAlpha{"alpha", "N/A", "N/A"};

TEST(EchoHistory, EachCheckKeepsItsEchoFigures) {
  // stored is what goes in and must come back unchanged in Check::echoes. read is what EchoesOf
  // makes of the check. For a check stored without figures, EchoesOf builds one echo from the
  // result and median: 900 answered gives {1, 1, 900, 900}, result 3 gives {1, 0} and result 5
  // gives {0, 0}.
  struct Case {
    const char* label;
    int result;
    std::optional<std::int64_t> medianUs;
    std::optional<EchoSpread> stored;
    EchoSpread read;
  };
  const std::optional<std::int64_t> none;
  const Case cases[] = {
      {"five answered", 1, 1500, EchoSpread{5, 5, 1200, 2100, 300}, {5, 5, 1200, 2100, 300}},
      {"two of five", 1, 40'000, EchoSpread{5, 2, 30'000, 50'000, 20'000}, {5, 2, 30'000, 50'000, 20'000}},
      {"none of five", 3, none, EchoSpread{5, 0}, {5, 0}},
      {"twenty, one slow answer", 1, 5'000'000, EchoSpread{20, 1, 5'000'000, 5'000'000}, {20, 1, 5'000'000, 5'000'000}},
      {"one echo, stored as before", 1, 900, std::nullopt, {1, 1, 900, 900}},
      {"one echo unanswered", 3, none, std::nullopt, {1, 0}},
      {"a service check: no echo", 5, none, std::nullopt, {0, 0}},
  };
  test::TempDir dir;
  HistoryStore store(dir.File("history.sqlite"), false);
  std::vector<CheckSample> samples;
  // Checks are 600 s apart, so the first six fall in kT0's hour and the seventh, at kT0 + 3600, in
  // the next.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Two rows: the second hour's row is appended to after it was written.
    samples.push_back({kT0 + static_cast<std::int64_t>(i) * 600, kAlpha, c.result, c.medianUs, 600, c.stored});
  }
  // Splitting the Add after six checks makes the seventh a separate write, into the hour the first
  // batch did not reach.
  store.Add(std::vector<CheckSample>(samples.begin(), samples.begin() + 6));
  store.Add(std::vector<CheckSample>(samples.begin() + 6, samples.end()));
  const std::vector<Check> checks = store.Range(kAlpha, kT0, kT0 + 2 * kHour).checks;
  ASSERT_EQ(checks.size(), std::size(cases));
  for (std::size_t i = 0; i < checks.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    // Even with echo figures, the round trip a check carries is the median passed in, and it stays
    // empty when nothing answered.
    EXPECT_EQ(checks[i].rttUs, cases[i].medianUs) << "the median as the round trip";
    EXPECT_EQ(checks[i].echoes, cases[i].stored);
    EXPECT_EQ(EchoesOf(checks[i]), cases[i].read);
  }
}

TEST(EchoHistory, ASummaryHourKeepsTheDistributionOfItsChecks) {
  test::TempDir dir;
  HistoryStore store(dir.File("history.sqlite"), false);
  // Ten checks of five echoes, medians 1 to 10 ms, two of them losing one
  // echo; one check with no answer at all.
  std::vector<CheckSample> samples;
  // Medians run from 1000 to 10000 µs and the first two checks get 4 of 5 answers. With the
  // unanswered check, the hour sends 10 × 5 + 5 = 55 echoes and gets 2 × 4 + 8 × 5 = 48 back, a
  // loss of 7 / 55 ≈ 12.727 %.
  for (int i = 0; i < 10; ++i) {
    const std::int64_t median = (i + 1) * 1000;
    samples.push_back({kT0 + i * 300, kAlpha, 1, median, 300,
                       EchoSpread{5, i < 2 ? 4 : 5, median - 200, median + 500, 100}});
  }
  samples.push_back({kT0 + 3000, kAlpha, 3, std::nullopt, 300, EchoSpread{5, 0}});
  // This check stays single through the Prune below, which summarises the first hour; having no
  // EchoSpread, it is later read as one echo.
  samples.push_back({kT0 + 15 * kDay, kAlpha, 1, 1000, 300});
  store.Add(samples);
  store.Prune(kT0 + 15 * kDay + 60);

  const SeriesHistory h = store.Range(kAlpha, kT0, kT0 + kHour);
  ASSERT_EQ(h.hours.size(), 1u);
  const HourSummary& s = h.hours[0];
  EXPECT_EQ(s.echoSent, 55);
  EXPECT_EQ(s.echoReceived, 48);
  ASSERT_TRUE(s.LossPercent());
  EXPECT_NEAR(*s.LossPercent(), 12.727, 0.001);
  // Percentiles are taken over the ten check medians by nearest rank: the 5th, 1st and 9th of ten
  // give 5000, 1000 and 9000.
  EXPECT_EQ(s.rttMedian, 5000);
  EXPECT_EQ(s.rttP10, 1000);
  EXPECT_EQ(s.rttP90, 9000);
  EXPECT_EQ(s.rttMin, 1000) << "the checks' round trips, as before";
  EXPECT_EQ(s.rttMax, 10'000);

  // With the hour's checks already summarised, FiguresOf gets the same median and loss from the
  // summary alone.
  const RangeFigures f = FiguresOf(h, kT0 + kHour);
  EXPECT_EQ(f.rttMedianUs, 5000);
  ASSERT_TRUE(f.lossPercent);
  EXPECT_NEAR(*f.lossPercent, 12.727, 0.001);
  // A lone check without echo figures counts as one echo sent and answered, so its loss is 0 and
  // its median is its round trip.
  const RangeFigures single = FiguresOf(store.Range(kAlpha, kT0 + 15 * kDay, kT0 + 15 * kDay + 1), kT0 + 15 * kDay + 1);
  EXPECT_EQ(single.rttMedianUs, 1000);
  EXPECT_EQ(single.lossPercent, 0.0) << "one echo, answered";
}

TEST(EchoHistory, AFileFromBeforeEchoFiguresReadsAndGoesOn) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  {
    SqliteDb db(path, false);
    // This is the version-4 schema, with no echo columns. Each row id keeps the series id in its
    // upper 32 bits and the hour number below. 494443 is kT0 / kHour - 1, the hour before kT0.
    db.Exec("CREATE TABLE series(id INTEGER PRIMARY KEY, name TEXT NOT NULL, port TEXT NOT NULL,"
            " protocol TEXT NOT NULL, first_seen INTEGER, UNIQUE(name, port, protocol));"
            "CREATE TABLE checks(id INTEGER PRIMARY KEY, checks INTEGER NOT NULL,"
            " failures INTEGER NOT NULL, unknown INTEGER NOT NULL, data BLOB NOT NULL);"
            "CREATE TABLE hours(id INTEGER PRIMARY KEY, checks INTEGER NOT NULL,"
            " failures INTEGER NOT NULL, unknown INTEGER NOT NULL, rtt_count INTEGER NOT NULL,"
            " rtt_min INTEGER, rtt_avg INTEGER, rtt_max INTEGER, spans BLOB,"
            " link_down_checks INTEGER, link_down_good INTEGER);"
            "CREATE TABLE intervals(series INTEGER NOT NULL, since INTEGER NOT NULL,"
            " seconds INTEGER NOT NULL, PRIMARY KEY(series, since)) WITHOUT ROWID;"
            "CREATE TABLE link_down(start_time INTEGER PRIMARY KEY, end_time INTEGER);"
            "INSERT INTO series VALUES(7, 'alpha', 'N/A', 'N/A', 1779994800);"
            "INSERT INTO hours VALUES((7 << 32) | 494443, 4, 1, 0, 3, 900, 1000, 1100, NULL, 0, 0);"
            "PRAGMA user_version = 4;");
    std::string blob;
    // Both checks are packed against kT0, the start of the hour whose row they go in.
    AppendPackedCheck(blob, kT0, Check{kT0 + 5, 1, 1234});
    AppendPackedCheck(blob, kT0, Check{kT0 + 65, 3, std::nullopt});
    Statement row(db, "INSERT INTO checks VALUES(?, 2, 1, 0, ?)");
    row.Bind(1, (std::int64_t{7} << 32) | (kT0 / kHour)).BindBlob(2, blob).Run();
  }
  const HourSummary before{kT0 - kHour, 4, 1, 0, 3, 900, 1000, 1100};
  {
    HistoryStore reader(path, true);
    const SeriesHistory h = reader.Range(kAlpha, kT0 - kHour, kT0 + kHour);
    EXPECT_EQ(h.checks, (std::vector<Check>{{kT0 + 5, 1, 1234}, {kT0 + 65, 3, std::nullopt}}));
    EXPECT_EQ(h.hours, std::vector<HourSummary>{before});
    EXPECT_FALSE(h.hours[0].LossPercent()) << "not known for an hour summarised before";
  }
  // A writable open brings the file to kSchemaVersion, and the new check then lands in the
  // existing row for kT0's hour.
  HistoryStore store(path, false);
  EXPECT_EQ(store.SchemaVersion(), kSchemaVersion);
  store.Add({{kT0 + 125, kAlpha, 1, 2000, 60, EchoSpread{5, 4, 1500, 2600, 400}}});
  const std::vector<Check> checks = store.Range(kAlpha, kT0, kT0 + kHour).checks;
  ASSERT_EQ(checks.size(), 3u) << "the new check joins the row of the old ones";
  // The two old checks carry no figures, so each reads back as one echo, answered or not by its
  // result.
  EXPECT_EQ(EchoesOf(checks[0]), (EchoSpread{1, 1, 1234, 1234}));
  EXPECT_EQ(EchoesOf(checks[1]), (EchoSpread{1, 0}));
  EXPECT_EQ(checks[2].echoes, (EchoSpread{5, 4, 1500, 2600, 400}));

  store.Add({{kT0 + 15 * kDay, kAlpha, 1, 1000, 60}});
  store.Prune(kT0 + 15 * kDay + 60);
  const std::vector<HourSummary> hours = store.Range(kAlpha, kT0 - kHour, kT0 + kHour).hours;
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0].echoSent, 0) << "the old summary stays as it was";
  // After pruning, hour kT0 sums 1 + 1 + 5 = 7 echoes sent and 1 + 0 + 4 = 5 answered. Its round
  // trips are 1234 and 2000, and nearest rank over two picks the lower, 1234, as median.
  EXPECT_EQ(hours[1].echoSent, 7);
  EXPECT_EQ(hours[1].echoReceived, 5);
  EXPECT_EQ(hours[1].rttMedian, 1234);
}

}  // namespace
}  // namespace kestrelon
