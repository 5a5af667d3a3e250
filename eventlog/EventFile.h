#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

inline constexpr int kEventFields = 6;  // time, host, port, protocol, description, status

// A field longer than this many characters is cut and ends in "…", so that a
// log with a huge field still shows at once.
inline constexpr std::size_t kEventFieldChars = 255;

// Memory the rows of one log may take; a larger log shows its newest part.
inline constexpr std::size_t kEventRowBytes = 64u << 20;

struct EventRow {
  std::array<std::string, kEventFields> fields;
  bool good = false;  // "Host is alive" or "Service OK"
};

struct EventFileContents {
  std::vector<EventRow> rows;            // file order
  std::uint64_t olderRowsLeftOut = 0;    // the oldest results, when the log was too large
};

// Splits one result line of the event log, its line feed (CR LF too)
// included. The labels the writer put there win over label-like text inside
// a field: the time comes first, the port and protocol texts have no blanks,
// and the status is last. False for lines that are not results (banners,
// empty lines), for results that cannot be split whole, and for a line with
// no line end yet because it is still being written.
bool SplitEventLine(std::string_view line, EventRow& row);

// The result lines of a log, newest kept when they would take more than
// maxBytes. A line of any length takes bounded memory: past its first few
// kilobytes only its end is kept, which still holds the status.
EventFileContents ReadEvents(std::istream& in, std::size_t maxBytes = kEventRowBytes);
// Empty when the file cannot be read.
EventFileContents ReadEventFile(const std::string& path, std::size_t maxBytes = kEventRowBytes);

}  // namespace kestrelon
