/*
 * Turns a pause request into the UTC second at which alerts resume. ParsePauseEnd tries the
 * kPauseLengths words first, then an HH:MM clock time through NextClockTime, then a full local
 * date and time through DateTime. The last two rely on LocalSecond, which refuses values mktime
 * would carry over.
 */
#include "model/PauseLengths.h"

#include <ctime>
#include <string_view>

#include "model/HostRecord.h"

namespace kestrelon {
namespace {

constexpr const char* kDurationHelp =
    "give 15m, 1h, 4h, 2d, until-resumed, a time HH:MM or a date and time YYYY-MM-DDTHH:MM";

// The UTC second of a local broken-down time, after the checks that mktime
// would otherwise let through by carrying over (31 February, 25:00).
std::optional<std::int64_t> LocalSecond(std::tm local) {
  // mktime rewrites local in place, so a day, month or minute that differs from the given one
  // shows the input carried over.
  const std::tm asGiven = local;
  // -1 lets mktime decide whether daylight saving applies at that moment.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1) || local.tm_mday != asGiven.tm_mday ||
      local.tm_mon != asGiven.tm_mon || local.tm_min != asGiven.tm_min)
    return std::nullopt;
  return static_cast<std::int64_t>(when);
}

// Gives today's hour:minute in local time, or tomorrow's when today's is not later than utcNow.
// For example, 08:00 asked at 09:30 gives 08:00 the next day.
std::optional<std::int64_t> NextClockTime(int hour, int minute, std::int64_t utcNow) {
  if (hour > 23 || minute > 59) return std::nullopt;
  const std::time_t now = static_cast<std::time_t>(utcNow);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  auto when = LocalSecond(local);
  if (when && *when <= utcNow) {
    // mktime is called directly here because a day past the month's end, such as the 32nd, must
    // carry into the next month, which LocalSecond would refuse.
    ++local.tm_mday;
    local.tm_isdst = -1;
    const std::time_t tomorrow = std::mktime(&local);
    when = tomorrow == static_cast<std::time_t>(-1) ? std::nullopt
                                                    : std::optional<std::int64_t>(tomorrow);
  }
  return when;
}

// Does text follow pattern, where 'd' stands for a digit and 'T' for a T or
// a blank?
bool Matches(const std::string& text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = pattern[i] == 'd'   ? c >= '0' && c <= '9'
                    : pattern[i] == 'T' ? c == 'T' || c == ' '
                                        : c == pattern[i];
    if (!ok) return false;
  }
  return true;
}

// Callers run Matches first, so the substring holds only digits.
int Number(const std::string& text, std::size_t at, std::size_t length) {
  return std::stoi(text.substr(at, length));
}

std::optional<std::int64_t> DateTime(const std::string& text) {
  // Matches needs equal lengths, so a text can fit at most one of the two patterns.
  const bool withSeconds = Matches(text, "dddd-dd-ddTdd:dd:dd");
  if (!withSeconds && !Matches(text, "dddd-dd-ddTdd:dd")) return std::nullopt;
  std::tm local{};
  local.tm_year = Number(text, 0, 4) - 1900;
  local.tm_mon = Number(text, 5, 2) - 1;
  local.tm_mday = Number(text, 8, 2);
  local.tm_hour = Number(text, 11, 2);
  local.tm_min = Number(text, 14, 2);
  local.tm_sec = withSeconds ? Number(text, 17, 2) : 0;
  // Hour, minute and second are checked here because mktime would carry them. Day and month are
  // left to LocalSecond.
  if (local.tm_hour > 23 || local.tm_min > 59 || local.tm_sec > 59) return std::nullopt;
  return LocalSecond(local);
}

}  // namespace

std::int64_t PauseUntil(int index, std::int64_t utcNow) {
  // An index out of range gives 0, meaning not paused.
  if (index < 0 || index >= static_cast<int>(std::size(kPauseLengths))) return 0;
  const std::int64_t seconds = kPauseLengths[index].seconds;
  return seconds == 0 ? kPausedUntilResumed : utcNow + seconds;
}

Result<std::int64_t> ParsePauseEnd(const std::string& text, std::int64_t utcNow) {
  for (int i = 0; i < static_cast<int>(std::size(kPauseLengths)); ++i)
    if (text == kPauseLengths[i].word) return PauseUntil(i, utcNow);
  const std::optional<std::int64_t> when =
      Matches(text, "dd:dd") ? NextClockTime(Number(text, 0, 2), Number(text, 3, 2), utcNow)
                             : DateTime(text);
  // Unparsable text and a time that has already passed get different messages.
  if (!when) return Failure{"\"" + text + "\" is not a pause length: " + kDurationHelp + "."};
  if (*when <= utcNow) return Failure{"\"" + text + "\" has already passed."};
  return *when;
}

}  // namespace kestrelon
