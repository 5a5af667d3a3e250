/*
 * Decides, one answered check at a time, whether a host is in a slow or lossy episode.
 * IsOverThresholds judges one check, AdvanceSlowEpisode counts checks in a row on the other side
 * and flips the episode, and SlowSummary gives the alert's text.
 */
#include "model/SlowEpisodes.h"

#include <algorithm>
#include <cmath>

namespace kestrelon {

bool IsOverThresholds(const SlowThresholds& thresholds, const CheckEchoes& check) {
  // The median is compared at 1000 counts per millisecond, widened to 64 bits first; with
  // slowAboveMs 150 a median of 150001 counts is slow, and 150000 is not.
  const bool slow = thresholds.slowAboveMs > 0 && check.median &&
                    check.median->count() > std::int64_t{thresholds.slowAboveMs} * 1000;
  const auto loss = check.LossPercent();
  const bool lossy = thresholds.lossAbovePercent > 0 && loss && *loss > thresholds.lossAbovePercent;
  return slow || lossy;
}

SlowChange AdvanceSlowEpisode(const SlowThresholds& thresholds, const CheckEchoes& check,
                              SlowEpisode& episode) {
  // A check on the episode's own side breaks any streak toward the other side.
  if (IsOverThresholds(thresholds, check) == episode.slow) {
    episode.streak = 0;
    return SlowChange::None;
  }
  // A checks value of 0 or less still needs one check; with 3, the third check in a row flips the
  // episode.
  if (++episode.streak < static_cast<std::uint32_t>(std::max(thresholds.checks, 1)))
    return SlowChange::None;
  episode.streak = 0;
  episode.slow = !episode.slow;
  if (episode.slow) {
    episode.alertDue = true;
    return SlowChange::Started;
  }
  // An episode whose alert never went has nothing to take back.
  episode.alertDue = false;
  episode.normalDue = episode.alertedKinds != 0;
  return SlowChange::Ended;
}

std::string SlowSummary(const CheckEchoes& check) {
  const auto ms = check.median ? std::llround(static_cast<double>(check.median->count()) / 1000.0)
                               : 0;
  const auto loss = std::llround(check.LossPercent().value_or(0.0));
  return "Slow (median " + std::to_string(ms) + " ms, loss " + std::to_string(loss) + " %)";
}

}  // namespace kestrelon
