#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kestrelon {

// One running copy per user, whichever program it is: an exclusive lock on
// "Kestrelon.lock" in $XDG_RUNTIME_DIR (else the temp folder, with the user
// id in the name). The kernel drops the lock when the process ends, crash or
// not. The holder writes its process id and program name into the file, so
// others can say who holds it and ask it to re-read its host list.
class SingleInstance {
 public:
  explicit SingleInstance(std::string lockPath = DefaultLockPath(),
                          const std::string& program = "kestrelon");
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False only when another copy holds the lock; a lock file that cannot be
  // made at all does not keep the program from running.
  bool IsFirst() const { return !otherRuns_; }
  static std::string DefaultLockPath();

  struct Holder {
    pid_t pid = 0;
    std::string program;
  };
  // The running copy, if one holds the lock.
  static std::optional<Holder> FindHolder(const std::string& lockPath = DefaultLockPath());

 private:
  int fd_ = -1;
  bool otherRuns_ = false;
};

// Asks the running copy, if any, to re-read its host list (SIGUSR1); its
// program name, or nothing when none runs.
std::optional<std::string> NotifyRunningCopy();

}  // namespace kestrelon
