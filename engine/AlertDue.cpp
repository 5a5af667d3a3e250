#include "engine/AlertDue.h"

#include <limits>

namespace kestrelon {
namespace {

constexpr std::uint32_t kNeverDue = std::numeric_limits<std::uint32_t>::max();

// A "first after" of 0 (only from a hand-edited store) fires at the first
// multiple of "every"; an "every" of 0 at the first alert only.
std::uint32_t FirstDue(const AlertSchedule& schedule) {
  if (schedule.firstAfter != 0) return schedule.firstAfter;
  return schedule.every != 0 ? schedule.every : kNeverDue;
}

}  // namespace

bool AlertFires(int on, std::uint32_t given, const AlertSchedule& schedule, std::uint32_t due,
                std::uint32_t failures) {
  if (on == 0 || given >= schedule.alerts) return false;
  const std::uint32_t next = due != 0 ? due : FirstDue(schedule);
  return next != kNeverDue && failures >= next;
}

std::uint32_t DueAfter(const AlertSchedule& schedule, std::uint32_t failures) {
  if (schedule.every == 0 || schedule.every >= kNeverDue - failures) return kNeverDue;
  return failures + schedule.every;
}

}  // namespace kestrelon
