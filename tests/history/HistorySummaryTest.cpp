// Outages, their lengths and uptime come out the same from the single
// checks and, once they expired, from their hourly summaries; gaps are
// judged by each check's own interval.
#include <gtest/gtest.h>

#include <cstdio>

#include "history/HistoryFigures.h"
#include "history/HistoryStore.h"
#include "model/HostRecord.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

// Rounding down to a whole day also puts kT on an hour edge, so each run's hour boundaries fall
// where the case names put them.
constexpr std::int64_t kT = 1'780'000'000 / kDay * kDay;  // a midnight in 2026
constexpr std::int64_t kMin = 60;

// `count` checks of one result, `interval` apart, from `start` on.
struct Run {
  std::int64_t start;
  int count;
  int result;
  // Each check is stored with this interval, and the figures judge the span after a check by it.
  std::int64_t interval = kMin;
};

struct Expected {
  const char* what;
  std::vector<Run> runs;
  std::int64_t to;  // where the range ends
  int outages;
  std::int64_t longest;
  // Uptime is compared as text at two places, so rounding down shows in the result.
  const char* uptime;
};

std::string TwoPlaces(std::optional<double> percent) {
  if (!percent) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", *percent);
  return text;
}

const SeriesKey kHost{"alpha", "N/A", "N/A"};

void Store(HistoryStore& store, const std::vector<Run>& runs) {
  // Good results get a 1500 µs round trip and the others none.
  std::vector<CheckSample> samples;
  for (const Run& run : runs)
    for (int i = 0; i < run.count; ++i)
      samples.push_back({run.start + i * run.interval, kHost, run.result,
                         IsGoodStatus(run.result) ? std::optional<std::int64_t>(1500) : std::nullopt,
                         run.interval});
  store.Add(samples);
}

// Uptime is good time over covered time. The first case has 60 good minutes of 240, giving 25.00,
// and the second 110 of 120, 91.666, shown as 91.66. In the gap cases the time between runs counts
// for neither side. Each hourly check covers an hour, so runs at kT and kT + 4h give two 2-hour
// outages.
const Expected kCases[] = {
    {"a 3-hour outage over two hour edges",
     {{kT, 30, Alive}, {kT + 30 * kMin, 180, NoAnswer}, {kT + 210 * kMin, 30, Alive}},
     kT + 4 * kHour, 1, 3 * kHour, "25.00"},
    {"a 10-minute outage across an hour edge",
     {{kT, 55, Alive}, {kT + 55 * kMin, 10, NoAnswer}, {kT + 65 * kMin, 55, Alive}},
     kT + 2 * kHour, 1, 10 * kMin, "91.66"},
    {"6 failed minutes in an hour",
     {{kT, 20, Alive}, {kT + 20 * kMin, 6, ServiceFailed}, {kT + 26 * kMin, 34, ServiceOk}},
     kT + kHour, 1, 6 * kMin, "90.00"},
    {"12 good hours a minute apart, then 12 failed hourly checks",
     {{kT, 720, Alive}, {kT + 12 * kHour, 12, NoAnswer, kHour}},
     kT + kDay, 1, 12 * kHour, "50.00"},
    {"failures on both sides of a monitoring gap",
     {{kT, 10, NoAnswer}, {kT + kHour, 10, NoAnswer}},
     kT + kHour + 10 * kMin, 2, 10 * kMin, "0.00"},
    {"hourly checks 3 hours apart leave a gap",
     {{kT, 2, NoAnswer, kHour}, {kT + 4 * kHour, 2, NoAnswer, kHour}},
     kT + 6 * kHour, 2, 2 * kHour, "0.00"},
    {"unknown, then no answer: one outage",
     {{kT, 10, Alive}, {kT + 10 * kMin, 5, HostUnknown}, {kT + 15 * kMin, 5, NoAnswer},
      {kT + 20 * kMin, 40, Alive}},
     kT + kHour, 1, 10 * kMin, "83.33"},
    {"one failed minute in 20000 is not 100 %",
     {{kT, 10000, Alive}, {kT + 10000 * kMin, 1, NoAnswer}, {kT + 10001 * kMin, 9999, Alive}},
     kT + 20000 * kMin, 1, kMin, "99.99"},
};

TEST(HistorySummaries, KeepOutagesTheirLengthsAndUptime) {
  for (const Expected& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    HistoryStore store(dir.File("history.sqlite"), false);
    Store(store, c.runs);
    const SeriesHistory raw = store.Range(kHost, kT, c.to);
    ASSERT_TRUE(raw.hours.empty());
    // Pruning at c.to + kChecksKept + kHour puts every check of the case past the keep window, so
    // Range then returns only summaries.
    store.Prune(c.to + kChecksKept + kHour);
    const SeriesHistory summarised = store.Range(kHost, kT, c.to);
    ASSERT_TRUE(summarised.checks.empty());
    // Both forms must give the same outages, longest outage and uptime text.
    for (const SeriesHistory* h : {&raw, &summarised}) {
      SCOPED_TRACE(h == &raw ? "single checks" : "summaries");
      const RangeFigures f = FiguresOf(*h, c.to);
      EXPECT_EQ(f.outages, c.outages);
      EXPECT_EQ(f.longestOutage, c.longest);
      EXPECT_EQ(TwoPlaces(f.Uptime()), c.uptime);
    }
    EXPECT_EQ(SpansOf(raw, c.to), SpansOf(summarised, c.to)) << "the graph is the same too";
  }
}

TEST(HistorySummaries, HoursOfAnOlderFileCountOnlyTheirFailedShare) {
  // Summarised before spans were kept: one hour with 6 of 60 checks failed,
  // then one all failed and one all good.
  SeriesHistory h;
  // Without spans, an hour's failed share counts as one outage: 6 of 60 checks is 6 minutes.
  h.hours = {{kT, 60, 6, 0, 0, 0, 0, 0}};
  RangeFigures f = FiguresOf(h, kT + kHour);
  EXPECT_EQ(f.outages, 1);
  EXPECT_EQ(f.longestOutage, 6 * kMin);
  EXPECT_EQ(TwoPlaces(f.Uptime()), "90.00");

  h.hours.push_back({kT + kHour, 60, 60, 0, 0, 0, 0, 0});
  h.hours.push_back({kT + 2 * kHour, 60, 0, 0, 0, 0, 0, 0});
  // Over three hours, 6 + 60 minutes failed leaves 114 of 180 good, 63.33 %.
  f = FiguresOf(h, kT + 3 * kHour);
  EXPECT_EQ(f.outages, 2) << "a partly bad hour is an outage of its own";
  EXPECT_EQ(f.longestOutage, kHour);
  EXPECT_EQ(TwoPlaces(f.Uptime()), "63.33");
}

TEST(HistorySummaries, PercentsAreRoundedDown) {
  const struct {
    std::int64_t part, whole;
    const char* text;
  } cases[] = {{19999, 20000, "99.99"}, {29, 10000, "0.29"}, {2, 3, "66.66"},
               {1, 1, "100.00"},        {0, 7, "0.00"}};
  // 2 / 3 is 66.666 %, shown as 66.66 rather than 66.67.
  for (const auto& c : cases) EXPECT_EQ(TwoPlaces(PercentRoundedDown(c.part, c.whole)), c.text);
}

}  // namespace
}  // namespace kestrelon
