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

// The decimal number a row text begins with, 0 when none: "12 min" → 12.
int NumberAtStart(const std::string& text);

}  // namespace kestrelon
