#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "model/Result.h"

namespace kestrelon {

// The Unix socket a running Kestrelon takes requests on:
// $RUNTIME_DIRECTORY/control under a systemd unit with a RuntimeDirectory,
// else $XDG_RUNTIME_DIR/kestrelon/control, else a folder named after the
// user id in the temp folder.
std::string ControlSocketPath();

// Listens at path: makes its folder (the user's own, 0700; a wider one is
// narrowed, another user's or a link refused), replaces a socket a crashed
// copy left, and binds the socket 0600. Non-blocking and close-on-exec: the
// listening socket, or why there is none.
Result<int> ListenControlSocket(const std::string& path);

// The user id of the process at the other end of a Unix socket.
std::optional<uid_t> PeerUid(int fd);

// A blocking connection to the control socket, for the command line.
class ControlConnection {
 public:
  // Connects; Connected() tells, Error() why not.
  explicit ControlConnection(const std::string& path);
  ~ControlConnection();
  ControlConnection(const ControlConnection&) = delete;
  ControlConnection& operator=(const ControlConnection&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // The connect's errno: ENOENT or ECONNREFUSED when nothing listens.
  int ErrorNumber() const { return errorNumber_; }
  std::string Error() const;

  bool Send(const std::string& line);
  // The next line without its newline; nothing when the peer closed, the
  // wait ran out (a negative wait: none) or the line is longer than maxBytes.
  std::optional<std::string> ReadLine(std::chrono::milliseconds wait,
                                      std::size_t maxBytes = 64 << 20);

 private:
  int fd_ = -1;
  int errorNumber_ = 0;
  std::string path_;
  std::string buffer_;
};

}  // namespace kestrelon
