#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/SlowEpisodes.h"

namespace kestrelon {
namespace {

using std::chrono::microseconds;

// A check of `sent` requests, `lost` of them unanswered, the rest at ms.
CheckEchoes Check(double ms, std::uint32_t sent = 4, std::uint32_t lost = 0) {
  std::vector<std::optional<EchoRtt>> rtts(sent - lost, microseconds(std::llround(ms * 1000)));
  rtts.resize(sent);
  return SummariseEchoes(rtts);
}

TEST(SlowEpisodes, AThresholdCountsOnlyWhenCrossedAndOn) {
  struct Case {
    SlowThresholds thresholds;
    CheckEchoes check;
    bool over;
  };
  const Case cases[] = {
      {{0, 0, 3}, Check(5000, 4, 3), false},  // both off
      {{100, 0, 3}, Check(100), false},        // at the threshold is not above
      {{100, 0, 3}, Check(100.001), true},
      {{100, 0, 3}, Check(20, 4, 3), false},   // loss alone, its threshold off
      {{0, 25, 3}, Check(20, 4, 1), false},    // 25 % is not above 25
      {{0, 24, 3}, Check(20, 4, 1), true},
      {{100, 24, 3}, Check(150, 4, 0), true},  // either is enough
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsOverThresholds(c.thresholds, c.check), c.over)
        << c.thresholds.slowAboveMs << " ms, " << c.thresholds.lossAbovePercent << " %, median "
        << (c.check.median ? c.check.median->count() : -1) << " us";
}

// 'S' a check over the thresholds, 'n' one under; the changes after each.
std::string Feed(const SlowThresholds& thresholds, const std::string& checks,
                SlowEpisode& episode) {
  std::string changes;
  for (char c : checks) {
    const SlowChange change =
        AdvanceSlowEpisode(thresholds, c == 'S' ? Check(180) : Check(20), episode);
    changes += change == SlowChange::Started ? '+' : change == SlowChange::Ended ? '-' : '.';
  }
  return changes;
}

TEST(SlowEpisodes, AnEpisodeTakesAsManyChecksInARowToStartAsToEnd) {
  struct Case {
    int checks;
    const char* sequence;
    const char* changes;
  };
  const Case cases[] = {
      {3, "SSnSSS", ".....+"},          // a good check in between starts counting anew
      {3, "SSSnnSnnn", "..+.....-"},   // a bad one in the episode too
      {1, "SnS", "+-+"},
      {3, "nnnnnn", "......"},
      {0, "Sn", "+-"},                  // a stored 0 counts as 1
  };
  for (const Case& c : cases) {
    SlowEpisode episode;
    EXPECT_EQ(Feed({100, 0, c.checks}, c.sequence, episode), c.changes) << c.sequence;
  }
}

TEST(SlowEpisodes, TheEndIsToldOnlyForAnEpisodeThatAlerted) {
  SlowEpisode episode;
  Feed({100, 0, 2}, "SS", episode);
  EXPECT_TRUE(episode.slow);
  EXPECT_TRUE(episode.alertDue);
  Feed({100, 0, 2}, "nn", episode);
  EXPECT_FALSE(episode.alertDue) << "an alert held back all along is no longer due";
  EXPECT_FALSE(episode.normalDue);

  Feed({100, 0, 2}, "SS", episode);
  episode.alertDue = false;
  episode.alertedKinds = 2;
  Feed({100, 0, 2}, "nn", episode);
  EXPECT_TRUE(episode.normalDue);
}

TEST(SlowEpisodes, TheSummaryRoundsToWholeMillisecondsAndPercent) {
  EXPECT_EQ(SlowSummary(Check(182.4, 5, 1)), "Slow (median 182 ms, loss 20 %)");
  EXPECT_EQ(SlowSummary(Check(99.5, 3, 1)), "Slow (median 100 ms, loss 33 %)");
  EXPECT_EQ(SlowSummary(Check(7, 1, 0)), "Slow (median 7 ms, loss 0 %)");
}

}  // namespace
}  // namespace kestrelon
