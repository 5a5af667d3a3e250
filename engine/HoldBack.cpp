/*
 * Tells why a host's alerts are held back: paused at utcNow, or its parent's last result counts as
 * down. Otherwise it returns None.
 */
#include "engine/HoldBack.h"

#include <span>

#include "model/HostParents.h"

namespace kestrelon {

HoldBack AlertsHeldBack(const HostRecord& host, std::int64_t utcNow) {
  return IsPaused(host, utcNow) ? HoldBack::Paused : HoldBack::None;
}

HoldBack ParentHoldBack(const HostTable& hosts, const HostRecord& host) {
  if (host.dependsOn.empty()) return HoldBack::None;
  const bool down = hosts.Read([&](const HostTable::Records& records, int count) {
    const std::span<const HostRecord> inUse(records.data(), static_cast<std::size_t>(count));
    // Only the first count records are searched. A dependsOn naming no host in use gives -1, which
    // holds nothing back.
    const int parent = FindReferencedHost(inUse, host.dependsOn);
    return parent >= 0 && IsParentDownResult(inUse[static_cast<std::size_t>(parent)].lastResult);
  });
  return down ? HoldBack::Parent : HoldBack::None;
}

}  // namespace kestrelon
