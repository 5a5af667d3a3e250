/*
 * Lock-guarded accessors of the shared host table; HoldsHost tests without locking, for callers
 * already inside Edit or Read.
 */
#include "model/HostTable.h"

namespace kestrelon {

int HostTable::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

HostRecord HostTable::Get(int index) const {
  std::lock_guard lock(mutex_);
  // The bound is kMaxHosts, not count_, so a slot past the count returns whatever record it holds.
  if (index < 0 || index >= kMaxHosts) return {};
  return records_[static_cast<std::size_t>(index)];
}

bool HostTable::Holds(int position, const std::string& name) const {
  std::lock_guard lock(mutex_);
  return HoldsHost(records_, count_, position, name);
}

bool HoldsHost(const HostTable::Records& records, int count, int position,
               const std::string& name) {
  return !name.empty() && position >= 0 && position < count &&
         records[static_cast<std::size_t>(position)].name == name;
}

}  // namespace kestrelon
