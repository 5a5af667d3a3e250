/*
 * Writes a series' history as CSV. Each summary hour gets its counts, an empty Result, and its
 * round-trip average, minimum and maximum. Each single check follows, with a count of 1, its
 * status text and its round trip.
 */
#include "history/HistoryCsv.h"

#include <ctime>
#include <iomanip>

#include "history/PackedChecks.h"
#include "model/HostRecord.h"

namespace kestrelon {
namespace {

// Local time with its offset, so the hour the clocks go back is told apart.
std::string LocalTime(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso = text;  // +HHMM, and ISO 8601 with separators writes +HH:MM
  // An offset of +0530 becomes +05:30.
  iso.insert(iso.size() - 2, 1, ':');
  return iso;
}

struct Ms {
  std::int64_t us;
};
std::ostream& operator<<(std::ostream& out, Ms ms) {
  // Prints microseconds as milliseconds with three decimals: 12345 gives 12.345, 7 gives 0.007.
  return out << ms.us / 1000 << '.' << std::setw(3) << std::setfill('0') << ms.us % 1000;
}

}  // namespace

void WriteHistoryCsv(std::ostream& out, const SeriesHistory& history) {
  out << kHistoryCsvHeader << '\n';
  for (const HourSummary& h : history.hours) {
    out << LocalTime(h.hour) << ',' << h.checks << ',' << h.Good() << ',' << h.failures << ','
        << h.unknown << ",,";
    if (h.rttCount) out << Ms{h.rttAvg} << ',' << Ms{h.rttMin} << ',' << Ms{h.rttMax};
    else out << ",,";
    out << '\n';
  }
  for (const Check& c : history.checks) {
    // Summarising this check alone fills its Good, Failures and Unknown columns from an
    // HourSummary, as for the hour rows.
    const HourSummary counted = Summarise(0, {c});
    out << LocalTime(c.time) << ",1," << counted.Good() << ',' << counted.failures << ','
        << counted.unknown << ',' << StatusText(c.result) << ',';
    if (c.rttUs) out << Ms{*c.rttUs};
    out << ",,\n";
  }
}

}  // namespace kestrelon
