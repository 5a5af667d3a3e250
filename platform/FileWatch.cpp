/*
 * Watches a file's folder through a non-blocking inotify descriptor and reports whether any
 * pending event named the file or hit the folder itself. The constructor sets up the watch or
 * leaves fd_ at -1 with error_ filled, and TakeChanges drains every queued event in one call.
 */
#include "platform/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kestrelon {

FileWatch::FileWatch(const std::string& path) {
  const std::filesystem::path file(path);
  name_ = file.filename().string();
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    error_ = std::string("inotify: ") + std::strerror(errno);
    return;
  }
  // Not IN_MODIFY: a file half written is read when its writer closes it.
  constexpr std::uint32_t kEvents =
      IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
  if (::inotify_add_watch(fd_, folder.c_str(), kEvents) < 0) {
    error_ = folder + ": " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
  }
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWatch::TakeChanges() {
  if (fd_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    // The descriptor is non-blocking, so an empty queue ends the loop instead of waiting.
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const bool folderItself = event->mask & (IN_DELETE_SELF | IN_MOVE_SELF);
      // A removed or moved folder counts as a change, since the file can no longer be seen there.
      if (folderItself || (event->len > 0 && name_ == event->name)) changed = true;
      // Each event is followed by len name bytes, so the next event starts after both.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changed;
}

}  // namespace kestrelon
