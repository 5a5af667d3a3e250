#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/CheckSink.h"

namespace kestrelon {

// Times are seconds since the epoch (UTC); round trips are microseconds.
inline constexpr std::int64_t kHour = 3600;
inline constexpr std::int64_t kDay = 24 * kHour;

// What the echo requests of a check gave, kept where it sent more than one.
// A check stored without them sent one, answered when it has a round trip.
struct EchoSpread {
  int sent = 0;
  int received = 0;
  std::optional<std::int64_t> minUs;
  std::optional<std::int64_t> maxUs;
  std::optional<std::int64_t> jitterUs;  // with two answers or more
  bool operator==(const EchoSpread&) const = default;
};

struct CheckSample {
  std::int64_t time = 0;
  SeriesKey series;
  int result = 0;
  std::optional<std::int64_t> rttUs;
  std::int64_t interval = 0;  // seconds the host is checked at; 0 where not known
  std::optional<EchoSpread> echoes{};  // rttUs is their median
};

// One check as the store gives it back.
struct Check {
  std::int64_t time = 0;
  int result = 0;
  std::optional<std::int64_t> rttUs;
  std::int64_t interval = 0;  // 0 where not known (checks stored before it was)
  // More than one echo request: rttUs is their median. EchoesOf tells the
  // figures of any check.
  std::optional<EchoSpread> echoes{};
  bool operator==(const Check&) const = default;
};

// OwnLinkDown: this machine's own network was down, so the host's checks
// tell nothing of the host; neither good nor failed.
enum class Health { Good, Failed, Unknown, OwnLinkDown };

// A period this machine's own network was down ("own network down"), of
// every series alike. A check stamped in its last second, before the round
// that found the network back, was made without it too.
struct LinkDownPeriod {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool Holds(std::int64_t time) const { return time >= start && time <= end; }
  bool operator==(const LinkDownPeriod&) const = default;
};

// A stretch of time the history covers with one kind of result. Single
// checks cover the time up to the next check, unless the next one is more
// than two intervals away (monitoring stopped, the program not running):
// then only one interval. A summary hour of an older file, which kept no
// spans, covers its hour with its worst result; its share tells how much of
// the hour that was.
struct Span {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Health health = Health::Good;
  double share = 1.0;  // of the checks in a summary hour without spans; else 1
  bool operator==(const Span&) const = default;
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
  // What its checks covered, the last one's time after the hour included, so
  // outages and uptime come out as they did from the checks. Empty in hours
  // summarised before spans were kept.
  std::vector<Span> spans{};
  // Of the checks, those made while the own network was down, and the good
  // ones among them; the uptime columns leave them out.
  int linkDownChecks = 0;
  int linkDownGood = 0;
  // The echo requests of its checks and the distribution of the checks'
  // round trips (nearest rank); none in hours summarised before they were kept.
  std::int64_t echoSent = 0;
  std::int64_t echoReceived = 0;
  std::optional<std::int64_t> rttMedian{};
  std::optional<std::int64_t> rttP10{};
  std::optional<std::int64_t> rttP90{};
  int Good() const { return checks - failures - unknown; }
  std::optional<double> LossPercent() const {
    if (echoSent == 0) return std::nullopt;
    return 100.0 * static_cast<double>(echoSent - echoReceived) / static_cast<double>(echoSent);
  }
  bool operator==(const HourSummary&) const = default;
};

// What the store holds of one series in a time range: single checks where
// they exist, summaries before them.
struct SeriesHistory {
  std::vector<HourSummary> hours;
  std::vector<Check> checks;
  // The periods of the range the own network was down, cut to the range.
  std::vector<LinkDownPeriod> linkDown{};
};

// Checks and good checks of a series in a range, for the uptime columns.
struct CheckCounts {
  std::int64_t checks = 0;
  std::int64_t good = 0;
};

}  // namespace kestrelon
