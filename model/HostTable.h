#pragma once

#include <array>
#include <functional>
#include <mutex>

#include "model/HostRecord.h"

namespace kestrelon {

// The one host table, shared by the user-interface thread and the engine.
// Every access goes through the lock, so a check never sees a torn record and
// the user interface never reads a text while a check replaces it.
class HostTable {
 public:
  using Records = std::array<HostRecord, kMaxHosts>;

  HostTable() = default;
  // edited runs after every Edit, on the editing thread and outside the lock,
  // so those who follow changes need not look again and again.
  explicit HostTable(std::function<void()> edited) : edited_(std::move(edited)) {}

  int Count() const;
  HostRecord Get(int index) const;  // a copy; an empty record out of range
  // Does position still hold the host called name? (HoldsHost)
  bool Holds(int position, const std::string& name) const;

  // Runs f(records, count) under the lock; f may change both (count stays
  // within 0..kMaxHosts). Keep f short: the engine waits for it.
  template <class F>
  decltype(auto) Edit(F&& f) {
    const AfterEdit after{edited_};  // destroyed after the lock is let go
    std::lock_guard lock(mutex_);
    return f(records_, count_);
  }
  template <class F>
  decltype(auto) Read(F&& f) const {
    std::lock_guard lock(mutex_);
    return f(static_cast<const Records&>(records_), count_);
  }

 private:
  struct AfterEdit {
    const std::function<void()>& edited;
    ~AfterEdit() {
      if (edited) edited();
    }
  };

  const std::function<void()> edited_;
  mutable std::mutex mutex_;
  int count_ = 0;
  Records records_;
};

// Does position still hold the host called name? A reload may have moved it
// or put another in its place since name was taken; an empty name is no host.
bool HoldsHost(const HostTable::Records& records, int count, int position,
               const std::string& name);

}  // namespace kestrelon
