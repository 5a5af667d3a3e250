#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "history/HistoryTypes.h"

namespace kestrelon {

// The single checks of one series in one hour are kept as one blob: per
// check the seconds into the hour, the result and the round trip plus one
// (0 = none), as unsigned variable-length integers. A row per check would
// need several times the space.
void AppendPackedCheck(std::string& blob, std::int64_t hourStart, const Check& check);

// Appends the checks of a blob to out; a damaged tail is dropped.
void UnpackChecks(std::string_view blob, std::int64_t hourStart, std::vector<Check>& out);

// The spans of a summary hour: per span its start in seconds into the hour,
// its length and its health.
std::string PackSpans(std::int64_t hourStart, const std::vector<Span>& spans);
std::vector<Span> UnpackSpans(std::string_view blob, std::int64_t hourStart);

HourSummary Summarise(std::int64_t hourStart, const std::vector<Check>& checks);

inline std::int64_t HourOf(std::int64_t time) {
  return time >= 0 ? time / kHour * kHour : (time - kHour + 1) / kHour * kHour;
}

}  // namespace kestrelon
