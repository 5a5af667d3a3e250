#include "engine/HoldBack.h"

namespace kestrelon {

HoldBack AlertsHeldBack(const HostRecord& host, std::int64_t utcNow) {
  return IsPaused(host, utcNow) ? HoldBack::Paused : HoldBack::None;
}

}  // namespace kestrelon
