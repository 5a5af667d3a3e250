#pragma once

#include <array>
#include <string>

#include "model/HostRecord.h"

namespace kestrelon {

inline constexpr int kHostRowColumns = 14;
using HostRowTexts = std::array<std::string, kHostRowColumns>;

// The monitor list's texts of a host's settings: columns 0-3 and 6-13
// ("N/A" port and protocol without service check, "5 min", "2 sec",
// "32 bytes", "Yes"/"No"). Columns 4 (status) and 5 (since) stay empty.
HostRowTexts FormatHostRow(const HostRecord& host);

// The monitor list's columns after the fourteen of the settings: the
// address the last check used, the last and the average round-trip time,
// and the share of echo requests left unanswered.
inline constexpr int kEchoColumns = 4;
using EchoTexts = std::array<std::string, kEchoColumns>;
EchoTexts FormatEchoColumns(const EchoStats& echo);

// Three significant digits, whole milliseconds from 1000 on: "0.042 ms",
// "12.3 ms", "1204 ms"; empty for none.
std::string FormatRtt(std::optional<EchoStats::Rtt> rtt);
// "0 %", "33 %"; empty before the first request.
std::string FormatLoss(std::optional<double> percent);

// The decimal number a row text begins with, 0 when none: "12 min" → 12.
int NumberAtStart(const std::string& text);

}  // namespace kestrelon
