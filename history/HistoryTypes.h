#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/CheckSink.h"

namespace kestrelon {

// Times are seconds since the epoch (UTC); round trips are microseconds.
inline constexpr std::int64_t kHour = 3600;
inline constexpr std::int64_t kDay = 24 * kHour;

struct CheckSample {
  std::int64_t time = 0;
  SeriesKey series;
  int result = 0;
  std::optional<std::int64_t> rttUs;
};

// One check as the store gives it back.
struct Check {
  std::int64_t time = 0;
  int result = 0;
  std::optional<std::int64_t> rttUs;
  bool operator==(const Check&) const = default;
};

// The checks of one hour, once the single checks have expired.
struct HourSummary {
  std::int64_t hour = 0;  // start of the hour
  int checks = 0;
  int failures = 0;  // "No answer from host", "Service failed"
  int unknown = 0;   // "Unknown host"
  int rttCount = 0;  // checks with a round trip; the three below count only then
  std::int64_t rttMin = 0;
  std::int64_t rttAvg = 0;
  std::int64_t rttMax = 0;
  int Good() const { return checks - failures - unknown; }
  bool operator==(const HourSummary&) const = default;
};

// What the store holds of one series in a time range: single checks where
// they exist, summaries before them.
struct SeriesHistory {
  std::vector<HourSummary> hours;
  std::vector<Check> checks;
};

// Checks and good checks of a series in a range, for the uptime columns.
struct CheckCounts {
  std::int64_t checks = 0;
  std::int64_t good = 0;
};

}  // namespace kestrelon
