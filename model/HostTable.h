#pragma once

#include <array>
#include <mutex>

#include "model/HostRecord.h"

namespace kestrelon {

// The one host table, shared by the user-interface thread and the engine.
// Every access goes through the lock, so a check never sees a torn record and
// the user interface never reads a text while a check replaces it.
class HostTable {
 public:
  using Records = std::array<HostRecord, kMaxHosts>;

  int Count() const;
  HostRecord Get(int index) const;  // a copy; an empty record out of range

  // Runs f(records, count) under the lock; f may change both (count stays
  // within 0..kMaxHosts). Keep f short: the engine waits for it.
  template <class F>
  decltype(auto) Edit(F&& f) {
    std::lock_guard lock(mutex_);
    return f(records_, count_);
  }
  template <class F>
  decltype(auto) Read(F&& f) const {
    std::lock_guard lock(mutex_);
    return f(static_cast<const Records&>(records_), count_);
  }

 private:
  mutable std::mutex mutex_;
  int count_ = 0;
  Records records_;
};

}  // namespace kestrelon
