#pragma once

// Slow and lossy episodes: a host whose checks answer, but slowly or with
// requests lost, for several checks in a row, so that one bad packet alerts
// nobody.

#include <cstdint>
#include <string>

#include "model/EchoFigures.h"

namespace kestrelon {

// A host's thresholds, each 0 when off.
struct SlowThresholds {
  int slowAboveMs = 0;       // on the check's median round trip
  int lossAbovePercent = 0;  // on the check's requests
  int checks = 3;            // in a row, to start an episode and to end it
};

// A host's episode as far as its checks have gone; run-time only.
struct SlowEpisode {
  bool slow = false;
  // Checks in a row on the other side of the thresholds than the episode's.
  std::uint32_t streak = 0;
  // The episode began and its alert has not gone yet (a hold-back kept it).
  bool alertDue = false;
  // It ended after alerting: "Back to normal" is to go.
  bool normalDue = false;
  // Bit 1 << kind index of each kind that told of this episode.
  std::uint32_t alertedKinds = 0;
  // The episodes that alerted since the host was loaded, added or edited.
  std::uint32_t alerts = 0;
  bool operator==(const SlowEpisode&) const = default;
};

enum class SlowChange { None, Started, Ended };

// Is one answered check over a threshold? Above means strictly above.
bool IsOverThresholds(const SlowThresholds& thresholds, const CheckEchoes& check);

// One more answered check: an episode starts after `checks` checks over a
// threshold in a row and ends after as many under them.
SlowChange AdvanceSlowEpisode(const SlowThresholds& thresholds, const CheckEchoes& check,
                              SlowEpisode& episode);

// "Slow (median 182 ms, loss 20 %)": what an episode's alert names it by.
std::string SlowSummary(const CheckEchoes& check);
inline constexpr const char* kBackToNormal = "Back to normal";

}  // namespace kestrelon
