// What a range of history says: covered spans, uptime, outages, RTT, CSV.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>

#include "history/HistoryCsv.h"
#include "history/HistoryFigures.h"
#include "model/HostRecord.h"

namespace kestrelon {
namespace {

constexpr std::int64_t kT = 1'780'000'000 / kHour * kHour;

// Two summary hours (one all failed, one with 6 of 60 failed), then single
// checks every minute: 5 good, 3 failed, 2 good, 2 unknown, an hour without
// checks, 3 good.
SeriesHistory Fixture() {
  SeriesHistory h;
  h.hours = {{kT - 2 * kHour, 60, 60, 0, 0, 0, 0, 0}, {kT - kHour, 60, 6, 0, 54, 1000, 2000, 9000}};
  const int results[] = {Alive, Alive, Alive, Alive, Alive, NoAnswer, NoAnswer, NoAnswer,
                         Alive, Alive, HostUnknown, HostUnknown};
  std::int64_t t = kT;
  for (int r : results) {
    h.checks.push_back({t, r, IsGoodStatus(r) ? std::optional<std::int64_t>(1000 + t % 7 * 100) : std::nullopt});
    t += 60;
  }
  for (int i = 0; i < 3; ++i) h.checks.push_back({t + kHour + i * 60, Alive, 5000});
  return h;
}

TEST(HistoryFigures, SpansLeaveGapsBlankAndMarkBadTimes) {
  const std::int64_t to = kT + 12 * 60 + kHour + 3 * 60;
  const std::vector<Span> spans = SpansOf(Fixture(), to);
  const std::vector<Span> expected = {
      {kT - 2 * kHour, kT - kHour, Health::Failed, 1.0},
      {kT - kHour, kT, Health::Failed, 0.1},
      {kT, kT + 300, Health::Good, 1.0},
      {kT + 300, kT + 480, Health::Failed, 1.0},
      {kT + 480, kT + 600, Health::Good, 1.0},
      {kT + 600, kT + 720, Health::Unknown, 1.0},  // the last before the gap covers one spacing
      {kT + 720 + kHour, to, Health::Good, 1.0},
  };
  EXPECT_EQ(spans, expected);
}

TEST(HistoryFigures, UptimeOutagesAndRoundTripsOfARange) {
  const RangeFigures f = FiguresOf(Fixture(), kT + 12 * 60 + kHour + 3 * 60);
  EXPECT_EQ(f.checks, 135);
  EXPECT_EQ(f.good, 54 + 10);
  // The time covered: two hours, the 12 minutes before the gap, the 3 after it.
  EXPECT_EQ(f.coveredTime, 2 * kHour + 15 * 60);
  EXPECT_EQ(f.goodTime, 54 * 60 + 10 * 60);
  // The failed hour, the 6 minutes of the mixed hour, 3 minutes failed, 2 unknown.
  EXPECT_EQ(f.outages, 4);
  EXPECT_EQ(f.longestOutage, kHour);
  ASSERT_TRUE(f.rttAvgUs && f.rttP95Us);
  // 54 at 2000 (the hour's average), 7 single checks near 1000, 3 at 5000.
  EXPECT_GT(*f.rttAvgUs, 2000);
  EXPECT_LT(*f.rttAvgUs, 2300);
  EXPECT_EQ(*f.rttP95Us, 2000) << "the 61st of 64 by nearest rank";
  EXPECT_FALSE(FiguresOf({}, kT).Uptime()) << "no checks, no uptime";
}

TEST(HistoryFigures, ChecksStoredWithoutTheirIntervalAreJudgedByTheirOwnSpacing) {
  // Three failed hourly checks from before intervals were stored, then two
  // good hours a minute apart.
  SeriesHistory h;
  for (int i = 0; i < 3; ++i) h.checks.push_back({kT + i * kHour, NoAnswer, std::nullopt, 0});
  for (int i = 0; i < 120; ++i) h.checks.push_back({kT + 3 * kHour + i * 60, Alive, 1000, 60});
  const RangeFigures f = FiguresOf(h, kT + 5 * kHour);
  EXPECT_EQ(f.outages, 1);
  EXPECT_EQ(f.longestOutage, 3 * kHour);
  EXPECT_EQ(f.Uptime(), 40.0);
}

// The time zone of a test, and the one before it back afterwards.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    if (const char* was = std::getenv("TZ")) was_ = was;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~LocalZone() {
    if (was_) ::setenv("TZ", was_->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> was_;
};

std::vector<std::string> CsvLines(const SeriesHistory& h) {
  std::ostringstream csv;
  WriteHistoryCsv(csv, h);
  std::istringstream lines(csv.str());
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

TEST(HistoryCsv, OneHeaderThenHoursAndChecksInTimeOrder) {
  LocalZone zone("UTC");
  SeriesHistory h;
  h.hours = {{kT, 60, 6, 1, 50, 900, 1500, 12345}};
  h.checks = {{kT + kHour + 5, ServiceOk, 250}, {kT + kHour + 65, ServiceFailed, std::nullopt}};
  EXPECT_EQ(CsvLines(h), (std::vector<std::string>{
                             "Time (ISO 8601),Checks,Good,Failures,Unknown,Result,RTT (ms),RTT min (ms),RTT max (ms)",
                             "2026-05-28T20:00:00+00:00,60,53,6,1,,1.500,0.900,12.345",
                             "2026-05-28T21:00:05+00:00,1,1,0,0,Service OK,0.250,,",
                             "2026-05-28T21:01:05+00:00,1,0,1,0,Service failed,,,"}));
}

TEST(HistoryCsv, TheHourTheClocksGoBackGivesDistinctTimes) {
  LocalZone zone("Europe/Berlin");
  constexpr std::int64_t kHalfPastMidnightUtc = 1'792'888'200;  // 2026-10-25T00:30:00Z
  SeriesHistory h;
  h.checks = {{kHalfPastMidnightUtc, Alive, 1000}, {kHalfPastMidnightUtc + kHour, Alive, 1000}};
  const std::vector<std::string> rows = CsvLines(h);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], "2026-10-25T02:30:00+02:00,1,1,0,0,Host is alive,1.000,,");
  EXPECT_EQ(rows[2], "2026-10-25T02:30:00+01:00,1,1,0,0,Host is alive,1.000,,");
}

}  // namespace
}  // namespace kestrelon
