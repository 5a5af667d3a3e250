// The history file: what goes in comes back, single checks expire into
// hourly summaries, old files are brought up to date.
#include <gtest/gtest.h>

#include <cstdio>

#include "history/HistoryStore.h"
#include "history/PackedChecks.h"
#include "history/Sqlite.h"
#include "history/UptimeQuery.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

constexpr std::int64_t kT0 = 1'780'000'000 / kHour * kHour;  // a whole hour in 2026

// With a second argument of 0, port and protocol become N/A. With 1, the port is kept as text,
// even 0, and a fourth argument of 1 gives UDP and 0 gives TCP. The name is lowercased in every
// case.
TEST(HistoryIdentity, FollowsTheDuplicateRuleOfTheHostList) {
  EXPECT_EQ(IdentityOf("Router.LAN", 0, 80, 1), (SeriesKey{"router.lan", "N/A", "N/A"}));
  EXPECT_EQ(IdentityOf("router.lan", 1, 53, 1), (SeriesKey{"router.lan", "53", "UDP"}));
  EXPECT_EQ(IdentityOf("router.lan", 1, 0, 0), (SeriesKey{"router.lan", "0", "TCP"}));
}

TEST(HistoryStore, GivesBackWhatWasAddedPerSeriesAndRange) {
  test::TempDir dir;
  HistoryStore store(dir.File("history.sqlite"), false);
  const SeriesKey a{"alpha", "N/A", "N/A"}, b{"beta", "80", "TCP"};
  // Each sample is time, series, result and round trip. Result 1 is the only good one here, while
  // 3 and 2 fail or are unknown.
  store.Add({{kT0 + 10, a, 1, 1500}, {kT0 + 70, b, 5, 900}, {kT0 + 3700, a, 3, std::nullopt},
             {kT0 + 7300, a, 2, std::nullopt}});
  store.Add({{kT0 + 7360, a, 1, 2'000'000}});  // same hour: appended to its row

  const SeriesHistory all = store.Range(a, kT0, kT0 + 3 * kHour);
  EXPECT_EQ(all.checks, (std::vector<Check>{{kT0 + 10, 1, 1500}, {kT0 + 3700, 3, std::nullopt},
                                            {kT0 + 7300, 2, std::nullopt}, {kT0 + 7360, 1, 2'000'000}}));
  EXPECT_TRUE(all.hours.empty());
  // The half-open range [kT0 + 11, kT0 + 7300) keeps only the check at kT0 + 3700.
  EXPECT_EQ(store.Range(a, kT0 + 11, kT0 + 7300).checks.size(), 1u) << "[from, to)";
  EXPECT_EQ(store.Range(b, kT0, kT0 + kHour).checks, (std::vector<Check>{{kT0 + 70, 5, 900}}));
  EXPECT_TRUE(store.Range(SeriesKey{"gamma", "N/A", "N/A"}, kT0, kT0 + kHour).checks.empty());

  // From kT0 + 11 the range holds the checks at 3700, 7300 and 7360 past kT0, and only the
  // result-1 check at 7360 counts as good.
  const CheckCounts counts = store.Counts(a, kT0 + 11, kT0 + 3 * kHour);
  EXPECT_EQ(counts.checks, 3);
  EXPECT_EQ(counts.good, 1) << "unknown host and no answer are not good";
  // FirstSeen is the earliest time added for the series, not the start of its hour.
  EXPECT_EQ(store.FirstSeen(a), kT0 + 10);
}

TEST(HistoryStore, PruneSummarisesExpiredHoursAndDropsWhatIsTooOld) {
  test::TempDir dir;
  HistoryStore store(dir.File("history.sqlite"), false);
  const SeriesKey a{"alpha", "N/A", "N/A"}, gone{"gone", "N/A", "N/A"};
  store.Add({{kT0 + 0, a, 1, 1000}, {kT0 + 600, a, 1, 3000}, {kT0 + 1200, a, 3, std::nullopt},
             {kT0 + 1800, a, 2, std::nullopt}, {kT0 + 2400, a, 1, 2000},
             {kT0 + 15 * kDay, a, 1, 4000}, {kT0, gone, 1, 10}});

  store.Prune(kT0 + 15 * kDay + 60);  // the first hour is now older than 14 days
  const SeriesHistory h = store.Range(a, kT0 - kDay, kT0 + 16 * kDay);
  // What each check covered, up to the next; the last, with no check for
  // days after it, one spacing.
  const std::vector<Span> spans{{kT0, kT0 + 1200, Health::Good},
                                {kT0 + 1200, kT0 + 1800, Health::Failed},
                                {kT0 + 1800, kT0 + 2400, Health::Unknown},
                                {kT0 + 2400, kT0 + 3000, Health::Good}};
  // In the hours table's column order: 5 checks, 1 failure (result 3), 1 unknown (result 2), and 3
  // round trips with min 1000, average (1000 + 3000 + 2000) / 3 = 2000 and max 3000. The first two
  // good checks merge into one span.
  EXPECT_EQ(h.hours, (std::vector<HourSummary>{
                         {kT0, 5, 1, 1, 3, 1000, 2000, 3000, spans, 0, 0, 4, 3, 2000, 1000, 3000}}))
      << "four echoes (the unknown host sent none), three answered; median, p10, p90";
  EXPECT_EQ(h.checks, (std::vector<Check>{{kT0 + 15 * kDay, 1, 4000}}));
  // Counts joins the summary's 5 checks, 3 of them good, with the one single check left, giving 6
  // and 4.
  const CheckCounts counts = store.Counts(a, kT0, kT0 + 16 * kDay);
  EXPECT_EQ(counts.checks, 6);
  EXPECT_EQ(counts.good, 4);

  // At 401 days on, hour kT0 passes the 400-day limit, while hour kT0 + 15 days, 386 days old,
  // stays. gone had only hour kT0, so its series is removed.
  store.Prune(kT0 + 401 * kDay);
  EXPECT_TRUE(store.Range(a, kT0 - kDay, kT0 + kDay).hours.empty()) << "beyond 400 days";
  EXPECT_EQ(store.Range(a, kT0, kT0 + 16 * kDay).hours.size(), 1u) << "the later hour stays";
  EXPECT_FALSE(store.SeriesId(gone)) << "an empty series goes";
}

TEST(HistoryStore, GivesChecksBackInTimeOrderWithTheIntervalTheyWereMadeAt) {
  test::TempDir dir;
  HistoryStore store(dir.File("history.sqlite"), false);
  const SeriesKey a{"alpha", "N/A", "N/A"};
  store.Add({{kT0 + kHour + 100, a, 1, 10, 60}, {kT0 + kHour + 160, a, 1, 10, 60}});
  // The clock went back: into the same hour, and into the hour before.
  store.Add({{kT0 + kHour + 50, a, 3, std::nullopt, 60}, {kT0 + 3000, a, 1, 10, 300}});
  store.Add({{kT0 + kHour + 220, a, 1, 10, 300}});
  const SeriesHistory h = store.Range(a, kT0, kT0 + 2 * kHour);
  // Checks come back sorted by time across rows, whatever order they were added in.
  EXPECT_EQ(h.checks, (std::vector<Check>{{kT0 + 3000, 1, 10, 300},
                                          {kT0 + kHour + 50, 3, std::nullopt, 60},
                                          {kT0 + kHour + 100, 1, 10, 60},
                                          {kT0 + kHour + 160, 1, 10, 60},
                                          {kT0 + kHour + 220, 1, 10, 300}}))
      << "each with the interval it was made at, whenever it was stored";
}

TEST(HistoryStore, UptimeColumnsAreRoundedDown) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  const SeriesKey a{"alpha", "N/A", "N/A"};
  std::vector<CheckSample> samples;
  // One failed check in 20000 is 19999 / 20000 = 99.995 %, which "%.2f" would print as 100.00
  // unless the figure is rounded down first.
  for (int i = 0; i < 20000; ++i) samples.push_back({kT0 + i * 60, a, i == 5 ? 3 : 1, 1000, 60});
  HistoryStore(path, false).Add(samples);
  // The temporary store is gone by this line, so QueryUptimes opens the file by its path on its
  // own.
  const Uptimes u = QueryUptimes(path, {a}, kT0 + 20000 * 60).front();
  ASSERT_TRUE(u.month);
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", *u.month);
  EXPECT_STREQ(text, "99.99") << "one failure in 20000 is not 100.00 %";
}

TEST(HistoryStore, MigratesAFileOfTheFirstVersion) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  {
    // The first version's schema and a row in it, as it left them.
    SqliteDb db(path, false);
    // Version 1 has no first_seen and no spans. Its one hour row, at hour kT0 / kHour - 1, has
    // NULL round trips.
    db.Exec("CREATE TABLE series(id INTEGER PRIMARY KEY, name TEXT NOT NULL, port TEXT NOT NULL,"
            " protocol TEXT NOT NULL, UNIQUE(name, port, protocol));"
            "CREATE TABLE checks(id INTEGER PRIMARY KEY, checks INTEGER NOT NULL,"
            " failures INTEGER NOT NULL, unknown INTEGER NOT NULL, data BLOB NOT NULL);"
            "CREATE TABLE hours(id INTEGER PRIMARY KEY, checks INTEGER NOT NULL,"
            " failures INTEGER NOT NULL, unknown INTEGER NOT NULL, rtt_count INTEGER NOT NULL,"
            " rtt_min INTEGER, rtt_avg INTEGER, rtt_max INTEGER);"
            "INSERT INTO series VALUES(7, 'alpha', 'N/A', 'N/A');"
            "INSERT INTO hours VALUES((7 << 32) | 494443, 60, 6, 0, 0, NULL, NULL, NULL);"
            "PRAGMA user_version = 1;");
    std::string blob;
    AppendPackedCheck(blob, kT0, Check{kT0 + 5, 1, 1234});
    Statement row(db, "INSERT INTO checks VALUES(?, 1, 0, 0, ?)");
    row.Bind(1, (std::int64_t{7} << 32) | (kT0 / kHour)).BindBlob(2, blob).Run();
  }
  // Opening for writing migrates the file to kSchemaVersion.
  HistoryStore store(path, false);
  EXPECT_EQ(store.SchemaVersion(), kSchemaVersion);
  const SeriesKey a{"alpha", "N/A", "N/A"};
  EXPECT_EQ(store.Range(a, kT0, kT0 + kHour).checks, (std::vector<Check>{{kT0 + 5, 1, 1234}}));
  // With no first_seen stored, the value comes from the series' earliest row, the hour row at kT0
  // - kHour.
  EXPECT_EQ(store.FirstSeen(a), kT0 - kHour) << "filled from the rows it had";
  const SeriesHistory h = store.Range(a, kT0 - kHour, kT0 + kHour);
  // NULL round-trip columns read back as 0.
  EXPECT_EQ(h.hours, (std::vector<HourSummary>{{kT0 - kHour, 60, 6, 0, 0, 0, 0, 0}}))
      << "an hour summarised without spans";
  store.Add({{kT0 + 65, a, 1, 1000, 60}});
  // The range from kT0 + 60 leaves out the migrated check at kT0 + 5, so only the new one comes
  // back, with its interval.
  EXPECT_EQ(store.Range(a, kT0 + 60, kT0 + kHour).checks, (std::vector<Check>{{kT0 + 65, 1, 1000, 60}}));
}

TEST(HistoryStore, ReadsWhileAnotherConnectionWrites) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  HistoryStore writer(path, false);
  const SeriesKey a{"alpha", "N/A", "N/A"};
  writer.Add({{kT0, a, 1, 10}});
  HistoryStore reader(path, true);
  // The writer's transaction stays open while the reader reads the check the writer added before
  // it.
  Transaction open(writer.Db());  // WAL: a reader is not held up by a writer
  EXPECT_EQ(reader.Range(a, kT0, kT0 + 1).checks.size(), 1u);
}

}  // namespace
}  // namespace kestrelon
