/*
 * Formats times in the user's LC_TIME conventions and reads the current UTC seconds. localtime_r
 * keeps formatting off the shared static tm.
 */
#include "platform/TimeText.h"

#include <clocale>

namespace kestrelon {
namespace {

std::string Format(const char* format, const std::tm& tm) {
  char buffer[128];
  // strftime returns 0 when the text does not fit in 128 bytes, and that gives an empty string.
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

}  // namespace

std::string FormatTime(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  return Format("%x", tm) + " " + Format("%X", tm);
}

std::string FormatNow() { return FormatTime(std::time(nullptr)); }

std::int64_t UtcSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

void UseUserTimeLocale() { std::setlocale(LC_TIME, ""); }

}  // namespace kestrelon
