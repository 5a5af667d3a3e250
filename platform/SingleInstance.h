#pragma once

#include <string>

namespace kestrelon {

// One running copy per user: an exclusive lock on "Kestrelon.lock" in
// $XDG_RUNTIME_DIR (else the temp folder, with the user id in the name).
// The kernel drops the lock when the process ends, crash or not.
class SingleInstance {
 public:
  explicit SingleInstance(std::string lockPath = DefaultLockPath());
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False only when another copy holds the lock; a lock file that cannot be
  // made at all does not keep the program from running.
  bool IsFirst() const { return !otherRuns_; }
  static std::string DefaultLockPath();

 private:
  int fd_ = -1;
  bool otherRuns_ = false;
};

}  // namespace kestrelon
