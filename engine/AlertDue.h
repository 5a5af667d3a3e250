#pragma once

#include <cstdint>

#include "model/HostRecord.h"

namespace kestrelon {

// A kind's schedule as the failure number it comes due at next ("due", kept
// in AlertCounters, 0 before it first fires). Counted one failure at a time
// this fires at "first after", then every "every" failures, at most "alerts"
// times; a failure that was held back past its due point leaves it due, so
// the next failure that is not held back fires and the schedule counts on
// from that one.

// Does failure number `failures` raise the alert of a kind that is on, has
// raised given alerts and stands at due?
bool AlertFires(int on, std::uint32_t given, const AlertSchedule& schedule, std::uint32_t due,
                std::uint32_t failures);

// Where the schedule comes due next once it fired at failure number failures.
std::uint32_t DueAfter(const AlertSchedule& schedule, std::uint32_t failures);

}  // namespace kestrelon
