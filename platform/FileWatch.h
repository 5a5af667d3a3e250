#pragma once

#include <string>

namespace kestrelon {

// Tells when a file was written, replaced or removed, through inotify on its
// folder: editors and generators write a new file and rename it over the old
// one, which a watch on the file itself would lose. The owner waits for Fd()
// to be readable (a QSocketNotifier, poll) and then calls TakeChanges().
class FileWatch {
 public:
  explicit FileWatch(const std::string& path);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // -1 when the folder cannot be watched; Error() then says why.
  int Fd() const { return fd_; }
  const std::string& Error() const { return error_; }
  // Reads every pending event without waiting; true when one was about the
  // file: written and closed, moved in or out, removed.
  bool TakeChanges();

 private:
  std::string name_;
  std::string error_;
  int fd_ = -1;
};

}  // namespace kestrelon
