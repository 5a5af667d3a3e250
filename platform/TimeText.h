#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace kestrelon {

// The current local date and time in the user's own formats: the short date
// ("%x"), one blank, the time ("%X"). Every time the program shows, logs or
// names a file with is such a text. Thread-safe; kept whole however long.
std::string FormatNow();
std::string FormatTime(std::time_t when);
// Seconds since the epoch, UTC: the one clock of pauses and outage lengths.
std::int64_t UtcSeconds();

// Call once at start-up so "%x"/"%X" follow the user's LC_TIME.
void UseUserTimeLocale();

}  // namespace kestrelon
