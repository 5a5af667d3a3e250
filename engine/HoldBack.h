#pragma once

#include <cstdint>

#include "model/HostRecord.h"

namespace kestrelon {

// Why a host's alerts are held back at utcNow. A held-back failure still
// counts, and an alert that came due meanwhile stays due (AlertDue.h): it is
// raised at the first failure that is not held back, and the schedule counts
// on from there. Each further reason joins this list and changes nothing else.
enum class HoldBack { None, Paused };

HoldBack AlertsHeldBack(const HostRecord& host, std::int64_t utcNow);

}  // namespace kestrelon
