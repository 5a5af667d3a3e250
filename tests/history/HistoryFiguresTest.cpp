// What a range of history says: covered spans, uptime, outages, RTT, CSV.
#include <gtest/gtest.h>

#include <sstream>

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

TEST(HistoryCsv, OneHeaderThenHoursAndChecksInTimeOrder) {
  SeriesHistory h;
  h.hours = {{kT, 60, 6, 1, 50, 900, 1500, 12345}};
  h.checks = {{kT + kHour + 5, ServiceOk, 250}, {kT + kHour + 65, ServiceFailed, std::nullopt}};
  std::ostringstream csv;
  WriteHistoryCsv(csv, h);
  std::istringstream lines(csv.str());
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line.substr(line.find(',')));  // times are local
  EXPECT_EQ(csv.str().substr(0, csv.str().find('\n')),
            "Time,Checks,Good,Failures,Unknown,Result,RTT (ms),RTT min (ms),RTT max (ms)");
  EXPECT_EQ(rows, (std::vector<std::string>{",Checks,Good,Failures,Unknown,Result,RTT (ms),RTT min (ms),RTT max (ms)",
                                            ",60,53,6,1,,1.500,0.900,12.345",
                                            ",1,1,0,0,Service OK,0.250,,",
                                            ",1,0,1,0,Service failed,,,"}));
}

}  // namespace
}  // namespace kestrelon
