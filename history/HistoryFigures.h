#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "history/HistoryTypes.h"

namespace kestrelon {

Health HealthOf(int result);

// The echo figures of a check; one stored without them sent one echo when
// it has a round trip or went unanswered, none (a service check) otherwise.
EchoSpread EchoesOf(const Check& check);

bool InLinkDown(const std::vector<LinkDownPeriod>& periods, std::int64_t time);

// The spans with the time the own network was down in them marked as such.
std::vector<Span> WithLinkDown(const std::vector<Span>& spans,
                               const std::vector<LinkDownPeriod>& periods);

// The usual time between two checks; 60 s when there are too few.
std::int64_t TypicalSpacing(const std::vector<Check>& checks);

// How far the time of a check reaches: up to the next check, unless that is
// more than two of the check's intervals away. Checks stored without their
// interval are judged by the usual spacing of the others stored so.
class Coverage {
 public:
  explicit Coverage(const std::vector<Check>& checks);
  std::int64_t IntervalOf(const Check& check) const;
  bool Reaches(const Check& check, std::int64_t next) const {
    return next - check.time <= 2 * IntervalOf(check);
  }
  // Where the check's time ends, never after `to`; the check itself when the
  // next one has the same time.
  std::int64_t EndOf(const Check& check, std::optional<std::int64_t> next, std::int64_t to) const;

 private:
  std::int64_t fallback_;
};

// The spans of checks in time order, neighbours of one kind joined; `next`
// is the time of the check after the last, where there is one.
std::vector<Span> SpansOfChecks(std::span<const Check> checks, std::optional<std::int64_t> next,
                                std::int64_t to, const Coverage& coverage);

// Summary hours, then single checks, as spans up to `to`, the own network's
// down periods marked.
std::vector<Span> SpansOf(const SeriesHistory& history, std::int64_t to);

// part / whole in percent, rounded down to hundredths, so 100.00 only when
// all of it was good.
double PercentRoundedDown(std::int64_t part, std::int64_t whole);

// The figures the History window shows beside the graph.
struct RangeFigures {
  std::int64_t checks = 0;
  std::int64_t good = 0;
  std::int64_t coveredTime = 0;  // seconds the checks cover
  std::int64_t goodTime = 0;
  int outages = 0;
  std::int64_t longestOutage = 0;  // seconds
  std::optional<std::int64_t> rttAvgUs;
  // Over single checks and, where only summaries remain, hourly averages.
  std::optional<std::int64_t> rttP95Us;
  // The checks' round trips (each the median of its echoes), hours by their
  // median; the share of echo requests unanswered, where it is known. The
  // own network's down periods are left out of loss.
  std::optional<std::int64_t> rttMedianUs;
  std::optional<double> lossPercent;
  // The share of the covered time that was good, so an hourly check weighs
  // as much as sixty checks a minute apart.
  std::optional<double> Uptime() const {
    if (coveredTime == 0) return std::nullopt;
    return PercentRoundedDown(goodTime, coveredTime);
  }
};

RangeFigures FiguresOf(const SeriesHistory& history, std::int64_t to);

}  // namespace kestrelon
