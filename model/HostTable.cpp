#include "model/HostTable.h"

namespace kestrelon {

int HostTable::Count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

HostRecord HostTable::Get(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= kMaxHosts) return {};
  return records_[static_cast<std::size_t>(index)];
}

}  // namespace kestrelon
