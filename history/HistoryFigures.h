#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/HistoryTypes.h"

namespace kestrelon {

enum class Health { Good, Failed, Unknown };

// A stretch of time the history covers with one kind of result. Single
// checks cover the time up to the next check; a hole of more than twice the
// usual spacing (monitoring stopped, the program not running) is left out.
// A summary hour covers its hour with its worst result unless all was good;
// its share tells how much of the hour that was.
struct Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Health health = Health::Good;
  double share = 1.0;  // of the checks in a summary hour; 1 for single checks
  bool operator==(const Span&) const = default;
};

std::vector<Span> SpansOf(const SeriesHistory& history, std::int64_t to);

// The usual time between two single checks; 60 s when there are too few.
std::int64_t TypicalSpacing(const std::vector<Check>& checks);

// The figures the History window shows beside the graph.
struct RangeFigures {
  std::int64_t checks = 0;
  std::int64_t good = 0;
  int outages = 0;
  std::int64_t longestOutage = 0;  // seconds
  std::optional<std::int64_t> rttAvgUs;
  // Over single checks and, where only summaries remain, hourly averages.
  std::optional<std::int64_t> rttP95Us;
  std::optional<double> Uptime() const {
    if (checks == 0) return std::nullopt;
    return 100.0 * static_cast<double>(good) / static_cast<double>(checks);
  }
};

RangeFigures FiguresOf(const SeriesHistory& history, std::int64_t to);

Health HealthOf(int result);

}  // namespace kestrelon
