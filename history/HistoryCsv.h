#pragma once

#include <ostream>

#include "history/HistoryTypes.h"

namespace kestrelon {

// A range as CSV: a header line, then summary hours and single checks in
// time order. A check fills Result and "RTT (ms)"; an hour fills the counts
// and its average, minimum and maximum. Times are local in ISO 8601 with
// their offset from UTC, "YYYY-MM-DDTHH:MM:SS+HH:MM", as the header says.
inline constexpr const char* kHistoryCsvHeader =
    "Time (ISO 8601),Checks,Good,Failures,Unknown,Result,RTT (ms),RTT min (ms),RTT max (ms)";

void WriteHistoryCsv(std::ostream& out, const SeriesHistory& history);

}  // namespace kestrelon
