#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/HistoryTypes.h"

namespace kestrelon {

// How much of what a pixel column held went unanswered: none, a little
// (up to 10 %), a lot, or all of it.
enum class LossLevel { None, Little, Lot, All };

// What one pixel column of the graph shows: the round trips of its time
// (median, the middle half, the extremes), how many of its checks went
// unanswered, and which kinds of time it covers, however short.
struct GraphColumn {
  int checks = 0;  // answered or not; unknown hosts sent nothing
  int lost = 0;
  std::optional<std::int64_t> medianUs;
  std::int64_t minUs = 0, lowUs = 0, highUs = 0, maxUs = 0, avgUs = 0;
  int roundTrips = 0;
  bool good = false, failed = false, unknown = false, linkDown = false;
  LossLevel Loss() const;
};

// The columns of a graph `width` pixels wide over [from, to): single
// checks and summary hours alike, a summary standing for its checks at its
// average. A column without a check of its own shows the one whose time
// reaches into it (hourly checks in a short range are a line, not dots).
// Checks made while the own network was down count no loss.
std::vector<GraphColumn> ColumnsOf(const SeriesHistory& history, std::int64_t from, std::int64_t to,
                                   int width);

}  // namespace kestrelon
