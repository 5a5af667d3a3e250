#pragma once

#include <span>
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

// The echo figures of the checks of a row, in a blob of its own beside
// theirs, one entry a check: 0 for one stored without them, else sent,
// received and, with an answer, min and max as distances below and above
// the median and the jitter plus one (0 = none). Older files and versions
// go on reading the checks' blob as it was.
void AppendPackedEchoes(std::string& blob, const Check& check);
// Gives the checks their figures; a blob that does not match them entry for
// entry (written to by a version without it) gives none.
void UnpackEchoes(std::string_view blob, std::span<Check> checks);

// The spans of a summary hour: per span its start in seconds into the hour,
// its length and its health.
std::string PackSpans(std::int64_t hourStart, const std::vector<Span>& spans);
std::vector<Span> UnpackSpans(std::string_view blob, std::int64_t hourStart);

HourSummary Summarise(std::int64_t hourStart, const std::vector<Check>& checks);

// The value below which percent of the sorted values lie, at least the first.
std::int64_t NearestRank(const std::vector<std::int64_t>& sorted, int percent);

inline std::int64_t HourOf(std::int64_t time) {
  return time >= 0 ? time / kHour * kHour : (time - kHour + 1) / kHour * kHour;
}

}  // namespace kestrelon
