#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelon {

inline constexpr int kEventFields = 6;  // time, host, port, protocol, description, status

struct EventRow {
  std::array<std::string, kEventFields> fields;
  bool good = false;  // "Host is alive" or "Service OK"
};

// Splits one result line of the event log, its line feed included. False for
// lines that are not results (banners, empty lines) and for results that
// cannot be split whole: a label missing or out of order, or no line end yet
// because the line is still being written.
bool SplitEventLine(std::string_view line, EventRow& row);

// The result lines of a log file in file order; empty when it cannot be read.
std::vector<EventRow> ReadEventFile(const std::string& path);

}  // namespace kestrelon
