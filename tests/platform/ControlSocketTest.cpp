/*
 * Tests ListenControlSocket and ControlConnection over a socket path in a temporary folder.
 * Listening creates the folder private to the user and a socket only they can use. It refuses
 * while another listener answers, and takes over a socket left behind once nobody listens. A plain
 * file at the path, or a folder reached through a symbolic link, is refused and left in place. The
 * client reads whole lines with a timeout and reports a failed connect as an errno value.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/ControlSocket.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// lstat keeps a link from being followed; only the permission bits are returned, or 0 when the
// path cannot be examined.
mode_t Mode(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(ControlSocket, ListensPrivatelyAndKnowsItsPeer) {
  test::TempDir dir;
  const fs::path socket = dir.Path() / "kestrelon" / "control";
  const Result<int> listening = ListenControlSocket(socket);
  ASSERT_TRUE(listening) << listening.Error();
  const int listener = *listening;
  EXPECT_EQ(Mode(socket.parent_path()), 0700u);
  EXPECT_EQ(Mode(socket), 0600u);
  ControlConnection client(socket);
  ASSERT_TRUE(client.Connected()) << client.Error();
  const int server = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);
  EXPECT_EQ(PeerUid(server), ::getuid());
  const std::string lines = "one\ntwo";
  ASSERT_EQ(::send(server, lines.data(), lines.size(), 0), static_cast<ssize_t>(lines.size()));
  EXPECT_EQ(client.ReadLine(5s), "one");
  // "two" has arrived but has no newline, so ReadLine gives nothing after its 50 ms.
  EXPECT_EQ(client.ReadLine(50ms), std::nullopt) << "a line without its end is not one yet";
  ::close(server);
  EXPECT_EQ(client.ReadLine(5s), std::nullopt) << "closed";
  // While it listens a second one is refused; once gone its socket is stale.
  EXPECT_EQ(ListenControlSocket(socket).Error(),
            "Another program answers on " + socket.string() + ".");
  ::close(listener);
  // The socket file remains after the listener is closed, yet nothing answers on it, so a new
  // listen replaces it.
  const Result<int> again = ListenControlSocket(socket);
  ASSERT_TRUE(again) << again.Error();
  ::close(*again);
}

TEST(ControlSocket, WhatIsNotItsOwnIsLeftAlone) {
  test::TempDir dir;
  const fs::path file = dir.Path() / "kestrelon" / "control";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "data";
  EXPECT_EQ(ListenControlSocket(file).Error(),
            file.string() + " exists and is not a socket; the control socket is not made.");
  EXPECT_TRUE(fs::exists(file));

  fs::create_directories(dir.Path() / "elsewhere");
  fs::create_directory_symlink(dir.Path() / "elsewhere", dir.Path() / "link");
  // The error names the link itself, not the folder it points to.
  EXPECT_EQ(ListenControlSocket(dir.Path() / "link" / "control").Error(),
            (dir.Path() / "link").string() +
                " is not a folder of this user's own; the control socket is not made there.");

  ControlConnection none(dir.Path() / "none" / "control");
  EXPECT_FALSE(none.Connected());
  EXPECT_EQ(none.ErrorNumber(), ENOENT);
}

}  // namespace
}  // namespace kestrelon
