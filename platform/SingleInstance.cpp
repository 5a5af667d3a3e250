/*
 * Keeps one running copy per user with a non-blocking exclusive flock on a lock file. The lock
 * holder writes "PID PROGRAM" into that file. FindHolder learns the holder's pid from /proc/locks
 * without touching the lock, and it trusts the name in the file only when the pid recorded there
 * matches.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrelon {
namespace {

// The process holding an exclusive flock on the file, from /proc/locks: asking
// by taking a lock ourselves would make a copy starting at that moment think
// another one runs.
pid_t LockOwner(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string id, kind, mode, access, device;
    pid_t pid = 0;
    // Each /proc/locks line gives id, kind, mode, access and pid, then major:minor:inode of the
    // locked file; a line that does not parse is skipped.
    if (!(fields >> id >> kind >> mode >> access >> pid >> device)) continue;
    if (kind != "FLOCK" || access != "WRITE") continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // The device numbers are hexadecimal and the inode is decimal: "08:02:1234" gives major 8,
    // minor 2 and inode 1234.
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode == st.st_ino && major == ::major(st.st_dev) && minor == ::minor(st.st_dev))
      return pid;
  }
  return 0;
}

}  // namespace

std::string SingleInstance::DefaultLockPath() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir)
    return std::string(dir) + "/Kestrelon.lock";
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/Kestrelon-" + std::to_string(getuid()) +
         ".lock";
}

SingleInstance::SingleInstance(std::string lockPath, const std::string& program) {
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Only EWOULDBLOCK means another copy holds the lock; any other failure leaves otherRuns_
    // false, so the program still runs.
    otherRuns_ = errno == EWOULDBLOCK;
    ::close(fd_);
    fd_ = -1;
    return;
  }
  const std::string record = std::to_string(::getpid()) + " " + program + "\n";
  // The file is truncated first so that a longer record left by an earlier holder does not trail
  // after this one.
  if (::ftruncate(fd_, 0) == 0) [[maybe_unused]] auto n = ::write(fd_, record.data(), record.size());
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<SingleInstance::Holder> SingleInstance::FindHolder(const std::string& lockPath) {
  Holder holder;
  holder.pid = LockOwner(lockPath);
  if (holder.pid <= 0) return std::nullopt;
  pid_t recorded = 0;
  std::ifstream(lockPath) >> recorded >> holder.program;
  // The holder may not have written its record yet.
  if (recorded != holder.pid) holder.program = "kestrelon";
  return holder;
}

std::optional<std::string> NotifyRunningCopy() {
  const auto holder = SingleInstance::FindHolder();
  if (!holder || ::kill(holder->pid, SIGUSR1) != 0) return std::nullopt;
  return holder->program;
}

}  // namespace kestrelon
