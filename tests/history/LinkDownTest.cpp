// The periods the own network was down: kept in the file, marked in what
// the store gives back, left out of uptime, and files of the version before
// them read and migrate as before.
#include <gtest/gtest.h>

#include "history/HistoryFigures.h"
#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "history/PackedChecks.h"
#include "history/UptimeQuery.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// Rounded down to a whole hour, so the outage hour is a single hour bucket.
constexpr std::int64_t kT0 = 1'780'000'000 / kHour * kHour;
const SeriesKey kAlpha{"alpha", "N/A", "N/A"};

// An hour of checks a minute apart: good, failed from minute 20 to 39, good
// again; the own network down from minute 25 to 30, inside the outage: six
// checks, the one in its last second too.
constexpr std::int64_t kDownFrom = kT0 + 25 * 60, kDownTo = kT0 + 30 * 60;

// Sixty checks at kT0 + m × 60, each with a 60-second interval: minutes 20 to 39 fail with status
// 3 and no RTT, and the others are good with RTT 1000.
void AddOutageHour(HistoryStore& store) {
  std::vector<CheckSample> samples;
  for (int m = 0; m < 60; ++m) {
    const bool failed = m >= 20 && m < 40;
    samples.push_back({kT0 + m * 60, kAlpha, failed ? 3 : 1,
                       failed ? std::nullopt : std::optional<std::int64_t>(1000), 60});
  }
  store.Add(samples);
}

TEST(OwnNetworkDown, IsMarkedAndLeftOutOfUptimeBeforeAndAfterSummarising) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  HistoryStore store(path, false);
  AddOutageHour(store);
  // A period left open is reported up to the newest check stored, kT0 + 59 minutes.
  store.NoteOwnLink(kDownFrom, true);
  EXPECT_EQ(HistoryStore(path, true).LinkDown(kT0, kT0 + kHour),
            (std::vector<LinkDownPeriod>{{kDownFrom, kT0 + 59 * 60}}))
      << "still down: up to the newest check stored";
  store.NoteOwnLink(kDownFrom + 60, true);  // already down: the same period
  store.NoteOwnLink(kDownTo, false);
  // Closing at kDownTo ends the same period rather than opening another.
  EXPECT_EQ(store.LinkDown(kT0, kT0 + kHour), (std::vector<LinkDownPeriod>{{kDownFrom, kDownTo}}));
  EXPECT_EQ(store.LinkDown(kDownFrom + 60, kDownTo + 60),
            (std::vector<LinkDownPeriod>{{kDownFrom + 60, kDownTo}}))
      << "cut to the range";

  // Five spans cover the hour: good to minute 20, failed to 25, own link down to 30, failed to 40,
  // then good to 60.
  const std::vector<Span> spans{{kT0, kT0 + 1200, Health::Good},
                                {kT0 + 1200, kDownFrom, Health::Failed},
                                {kDownFrom, kDownTo, Health::OwnLinkDown},
                                {kDownTo, kT0 + 2400, Health::Failed},
                                {kT0 + 2400, kT0 + kHour, Health::Good}};
  const auto checkFigures = [&](const char* when) {
    SCOPED_TRACE(when);
    const SeriesHistory h = store.Range(kAlpha, kT0, kT0 + kHour);
    EXPECT_EQ(SpansOf(h, kT0 + kHour), spans);
    const RangeFigures f = FiguresOf(h, kT0 + kHour);
    // 54 is the 60 checks minus the six at minutes 25 to 30, the one at kDownTo included.
    EXPECT_EQ(f.checks, 54);
    EXPECT_EQ(f.good, 40);
    // 3600 seconds minus the 300 seconds of the own link down.
    EXPECT_EQ(f.coveredTime, 3300) << "neither good nor failed";
    EXPECT_EQ(f.outages, 1) << "the own network down inside does not split the outage";
    // Minutes 20 to 40 are 1200 seconds; without the 300 seconds down, that leaves 900.
    EXPECT_EQ(f.longestOutage, 900);
    // Good time over covered time: 2400 / 3300 = 72.727..., cut to 72.72 rather than rounded.
    EXPECT_EQ(f.Uptime(), 72.72);
    // From the hour's start, and from before it, where the hour counts whole.
    for (std::int64_t from : {kT0, kT0 - kHour}) {
      const CheckCounts counts = store.Counts(kAlpha, from, kT0 + kHour);
      EXPECT_EQ(counts.checks, 54) << from - kT0;
      EXPECT_EQ(counts.good, 40) << from - kT0;
    }
  };
  checkFigures("single checks");
  // Counted by checks rather than time: 40 good of 54 = 74.074..., giving 74.07.
  EXPECT_EQ(QueryUptimes(path, {kAlpha}, kT0 + kHour - 1).front().day, 74.07);

  // A check 15 days on, then a prune at its time, leaves the outage hour past the single-check
  // age; it is summarised with its six link-down checks, and the figures must stay the same.
  store.Add({{kT0 + 15 * kDay, kAlpha, 1, 1000, 60}});
  store.Prune(kT0 + 15 * kDay + 60);
  ASSERT_EQ(store.Range(kAlpha, kT0, kT0 + kHour).hours.size(), 1u);
  EXPECT_EQ(store.Range(kAlpha, kT0, kT0 + kHour).hours[0].linkDownChecks, 6);
  checkFigures("summarised");

  // At 401 days the summaries are pruned, and the link-down period goes with them.
  store.Prune(kT0 + 401 * kDay);
  EXPECT_TRUE(store.LinkDown(kT0, kT0 + kHour).empty()) << "kept as long as the summaries";
}

TEST(OwnNetworkDown, APeriodTheRunBeforeLeftOpenEndsWithItsLastCheck) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  {
    HistoryStore store(path, false);
    AddOutageHour(store);
    store.NoteOwnLink(kDownFrom, true);  // and the program stopped
  }
  {
    // A new run whose clock is two hours on; the Record below is stored at kT0 + 2 hours, yet the
    // open period still ends at kT0 + 59 minutes.
    HistoryWriter writer(path, [] { return kT0 + 2 * kHour; });
    writer.Record(kAlpha, 1, 1000);
    writer.Flush();
    // RecordOwnLink takes its own stamps, opening and closing a second period within this run.
    writer.RecordOwnLink(true, kT0 + 2 * kHour + 60);
    writer.RecordOwnLink(false, kT0 + 2 * kHour + 180);
    writer.Flush();
  }
  EXPECT_EQ(HistoryStore(path, true).LinkDown(kT0, kT0 + 3 * kHour),
            (std::vector<LinkDownPeriod>{{kDownFrom, kT0 + 59 * 60},
                                         {kT0 + 2 * kHour + 60, kT0 + 2 * kHour + 180}}))
      << "the open one ends at the last check stored before this run";
}

TEST(OwnNetworkDown, AFileOfTheVersionBeforeReadsAsBeforeAndMigrates) {
  test::TempDir dir;
  const std::string path = dir.File("history.sqlite");
  {
    // Builds a schema version 3 file by hand, in which series 7 is alpha, with one hourly summary,
    // one row of packed checks and an interval row of 60 seconds.
    SqliteDb db(path, false);
    db.Exec("CREATE TABLE series(id INTEGER PRIMARY KEY, name TEXT NOT NULL, port TEXT NOT NULL,"
            " protocol TEXT NOT NULL, first_seen INTEGER, UNIQUE(name, port, protocol));"
            "CREATE TABLE checks(id INTEGER PRIMARY KEY, checks INTEGER NOT NULL,"
            " failures INTEGER NOT NULL, unknown INTEGER NOT NULL, data BLOB NOT NULL);"
            "CREATE TABLE hours(id INTEGER PRIMARY KEY, checks INTEGER NOT NULL,"
            " failures INTEGER NOT NULL, unknown INTEGER NOT NULL, rtt_count INTEGER NOT NULL,"
            " rtt_min INTEGER, rtt_avg INTEGER, rtt_max INTEGER, spans BLOB);"
            "CREATE TABLE intervals(series INTEGER NOT NULL, since INTEGER NOT NULL,"
            " seconds INTEGER NOT NULL, PRIMARY KEY(series, since)) WITHOUT ROWID;"
            "INSERT INTO series VALUES(7, 'alpha', 'N/A', 'N/A', 1779994800);"
            "INSERT INTO hours VALUES((7 << 32) | 494443, 4, 1, 0, 3, 900, 1000, 1100, NULL);"
            "INSERT INTO intervals VALUES(7, 1779994800, 60);"
            "PRAGMA user_version = 3;");
    std::string blob;
    AppendPackedCheck(blob, kT0, Check{kT0 + 5, 1, 1234});
    AppendPackedCheck(blob, kT0, Check{kT0 + 65, 3, std::nullopt});
    Statement row(db, "INSERT INTO checks VALUES(?, 2, 1, 0, ?)");
    // The row id packs the series id into the upper 32 bits and the hour number, kT0 / kHour, into
    // the lower bits.
    row.Bind(1, (std::int64_t{7} << 32) | (kT0 / kHour)).BindBlob(2, blob).Run();
  }
  // The fourth field, 60, matches the seconds of the intervals row.
  const std::vector<Check> checks{{kT0 + 5, 1, 1234, 60}, {kT0 + 65, 3, std::nullopt, 60}};
  const HourSummary hour{kT0 - kHour, 4, 1, 0, 3, 900, 1000, 1100};
  {
    SCOPED_TRACE("read as it is, as the uptime columns and the History window do");
    // Opened with true, the file stays at version 3 and is read as it is.
    HistoryStore reader(path, true);
    EXPECT_EQ(reader.SchemaVersion(), 3);
    const SeriesHistory h = reader.Range(kAlpha, kT0 - kHour, kT0 + kHour);
    EXPECT_EQ(h.checks, checks);
    EXPECT_EQ(h.hours, std::vector<HourSummary>{hour});
    EXPECT_TRUE(h.linkDown.empty());
    const CheckCounts counts = reader.Counts(kAlpha, kT0 - kHour, kT0 + kHour);
    // Six checks are the four in the summary plus the two single ones; the four good ones are
    // three from the summary, which had one failure, and the first single check.
    EXPECT_EQ(counts.checks, 6);
    EXPECT_EQ(counts.good, 4);
    // 4 of 6 = 66.666..., cut to 66.66.
    EXPECT_EQ(QueryUptimes(path, {kAlpha}, kT0 + 100).front().day, 66.66);
  }
  // Opened with false, the file is migrated to kSchemaVersion.
  HistoryStore store(path, false);
  EXPECT_EQ(store.SchemaVersion(), kSchemaVersion);
  EXPECT_EQ(store.Range(kAlpha, kT0 - kHour, kT0 + kHour).checks, checks);
  EXPECT_EQ(store.Range(kAlpha, kT0 - kHour, kT0 + kHour).hours, std::vector<HourSummary>{hour})
      << "an hour summarised before had no checks in a link-down period";
  // A period from kT0 + 60 to kT0 + 120 covers only the failed check at kT0 + 65.
  store.NoteOwnLink(kT0 + 60, true);
  store.NoteOwnLink(kT0 + 120, false);
  const CheckCounts counts = store.Counts(kAlpha, kT0 - kHour, kT0 + kHour);
  EXPECT_EQ(counts.checks, 5) << "the failed check at +65 is left out";
  EXPECT_EQ(counts.good, 4);
}

}  // namespace
}  // namespace kestrelon
