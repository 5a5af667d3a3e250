/*
 * Sets up and uses the Unix control socket. The server side picks a per-user path, makes its
 * folder private, clears a socket left by a copy that no longer answers, and listens without
 * blocking; PeerUid tells which user connected. The command-line side is ControlConnection: it
 * connects once in its constructor, sends whole lines, and keeps bytes after a newline in buffer_
 * for the next ReadLine call.
 */
#include "platform/ControlSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestrelon {
namespace {

std::string ErrnoText(int number) { return std::strerror(number); }

std::string FolderOf(const std::string& path) {
  // A path without a slash lives in the current folder, so "." is returned; "/a/b" gives "/a".
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool Address(const std::string& path, sockaddr_un& address, std::string& error) {
  address = {};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating zero, hence >= and not >; the copy below includes that
  // zero.
  if (path.size() >= sizeof(address.sun_path)) {
    error = "The control socket's path is too long: " + path;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The folder holds only this user's socket: nobody else may look in.
bool PrivateFolder(const std::string& folder, std::string& error) {
  // An existing folder is accepted here; the checks below decide whether it may be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "Cannot make " + folder + ": " + ErrnoText(errno);
    return false;
  }
  struct stat st {};
  // lstat does not follow a link, so a symlink at the folder's path fails S_ISDIR and is refused.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    error = folder + " is not a folder of this user's own; the control socket is not made there.";
    return false;
  }
  // Only group or other bits lead to a chmod; a folder that is already 0700 is left as it is.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    error = "Cannot make " + folder + " private: " + ErrnoText(errno);
    return false;
  }
  return true;
}

// A socket nobody answers on was left by a copy that crashed; anything else
// at the path stays.
bool ClearStale(const std::string& path, const sockaddr_un& address, std::string& error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISSOCK(st.st_mode)) {
    error = path + " exists and is not a socket; the control socket is not made.";
    return false;
  }
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A probe connect that succeeds means a live listener; a failed one means the socket file is
  // left over and may be removed.
  const bool answered =
      probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (probe >= 0) ::close(probe);
  if (answered) {
    error = "Another program answers on " + path + ".";
    return false;
  }
  ::unlink(path.c_str());
  return true;
}

}  // namespace

std::string ControlSocketPath() {
  // An empty variable counts as unset, so the next choice is tried.
  if (const char* unit = std::getenv("RUNTIME_DIRECTORY"); unit && *unit)
    return std::string(unit) + "/control";
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir)
    return std::string(dir) + "/kestrelon/control";
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kestrelon-" + std::to_string(::getuid()) +
         "/control";
}

Result<int> ListenControlSocket(const std::string& path) {
  sockaddr_un address;
  std::string error;
  // The chain stops at the first failing step, which has already put its reason in error.
  if (!Address(path, address, error) || !PrivateFolder(FolderOf(path), error) ||
      !ClearStale(path, address, error))
    return Failure{error};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failure{"Cannot make the control socket: " + ErrnoText(errno)};
  // The folder already keeps others out while the mode is set.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    // The message is built before close so errno still holds the failing call's number.
    Failure failure{"Cannot listen at " + path + ": " + ErrnoText(errno)};
    ::close(fd);
    return failure;
  }
  return fd;
}

std::optional<uid_t> PeerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

ControlConnection::ControlConnection(const std::string& path) : path_(path) {
  sockaddr_un address;
  std::string error;
  if (!Address(path, address, error)) {
    // A path too long for sun_path is reported as ENAMETOOLONG so Error() has an errno text, as
    // for a failed connect.
    errorNumber_ = ENAMETOOLONG;
    return;
  }
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 &&
      ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return;
  // errno is taken before close, which could change it, so Error() names the socket or connect
  // failure.
  errorNumber_ = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

ControlConnection::~ControlConnection() {
  if (fd_ >= 0) ::close(fd_);
}

std::string ControlConnection::Error() const {
  return "Cannot reach Kestrelon at " + path_ + ": " + ErrnoText(errorNumber_) + ".";
}

bool ControlConnection::Send(const std::string& line) {
  std::size_t sent = 0;
  // send may take only part of the line, so the loop goes on from sent until all of it is out;
  // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
  while (fd_ >= 0 && sent < line.size()) {
    const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return fd_ >= 0;
}

std::optional<std::string> ControlConnection::ReadLine(std::chrono::milliseconds wait,
                                                       std::size_t maxBytes) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (fd_ >= 0) {
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    // maxBytes is checked only when no newline is buffered, so a line fails once the buffer grows
    // past it without one.
    if (buffer_.size() > maxBytes) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A negative wait never times out: this test is skipped and poll waits with -1.
    if (wait.count() >= 0 && left.count() <= 0) return std::nullopt;
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait.count() < 0 ? -1 : static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // A recv of 0 means the peer closed, which ends the read with nothing.
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace kestrelon
