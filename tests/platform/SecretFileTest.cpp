/*
 * Tests reading a password three ways, each returning a Secret with either a value or an error.
 * ReadPrivateSecret takes the first line of a regular file, but only when the effective user owns
 * it, it grants nothing to group or others, and it stays under the size limit; links, folders,
 * devices and pipes are refused with a sentence naming the path. ReadCredential looks up a name in
 * the folder named by CREDENTIALS_DIRECTORY. ReadTypedSecret reads one line from a descriptor,
 * turning terminal echo off while it reads.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/SecretFile.h"
#include "tests/support/TempDir.h"

namespace kestrelon {
namespace {

struct SecretCase {
  const char* what;
  std::string content;
  mode_t mode;
  uid_t owner;             // as the file's owner, after the process's own
  std::string value;       // when read
  std::string errorPart;   // when refused
};

TEST(SecretFile, OnlyAPrivateFileOfTheUserIsRead) {
  test::TempDir dir;
  const uid_t me = geteuid();
  // The size limit by these cases: 4095 characters plus a newline, 4096 bytes, are read, while one
  // character more is refused, as is 1 MiB with no line end. A trailing \r\n is dropped with the
  // rest after the first line.
  const std::vector<SecretCase> cases = {
      {"private", "s3cret\nsecond line\n", 0600, me, "s3cret", ""},
      {"read only", "s3cret\r\n", 0400, me, "s3cret", ""},
      {"group readable", "s3cret\n", 0640, me, "", "can be read by others; make it private: chmod 600"},
      {"world readable", "s3cret\n", 0604, me, "", "can be read by others"},
      {"group writable", "s3cret\n", 0620, me, "", "can be changed by others; make it private: chmod 600"},
      {"world writable", "s3cret\n", 0602, me, "", "can be changed by others"},
      {"as large as allowed", std::string(4095, 'x') + "\n", 0600, me, std::string(4095, 'x'), ""},
      {"larger", std::string(4096, 'x') + "\n", 0600, me, "", "is too large for a password file"},
      {"huge, one line", std::string(1 << 20, 'x'), 0600, me, "", "is too large for a password file"},
      {"another user's", "s3cret\n", 0600, me + 4242, "", "must belong to the user who runs Kestrelon"},
      {"empty", "", 0600, me, "", "holds no password"},
  };
  for (const SecretCase& c : cases) {
    const std::string path = dir.File(c.what);
    std::ofstream(path) << c.content;
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.owner != me) {
      if (me != 0) continue;  // only root can give a file away
      ASSERT_EQ(chown(path.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    }
    const Secret secret = ReadPrivateSecret(path);
    // By size and equality: a wrong read may be a megabyte long.
    EXPECT_EQ(secret.value.size(), c.value.size()) << c.what;
    EXPECT_TRUE(secret.value == c.value) << c.what;
    if (c.errorPart.empty()) EXPECT_EQ(secret.error, "") << c.what;
    else EXPECT_NE(secret.error.find(c.errorPart), std::string::npos) << c.what << ": " << secret.error;
  }
  // A missing file gives some error text; only its presence is checked.
  EXPECT_NE(ReadPrivateSecret(dir.File("missing")).error, "");
  // The link points to the private file that was read above, yet it is refused under its own path.
  std::filesystem::create_symlink(dir.File("private"), dir.File("link"));
  EXPECT_EQ(ReadPrivateSecret(dir.File("link")).error,
            dir.File("link") + " is a symbolic link; give the file itself.");
  EXPECT_EQ(ReadPrivateSecret(dir.Path().string()).error, dir.Path().string() + " is not a file.");
  EXPECT_EQ(ReadPrivateSecret("/dev/zero").error, "/dev/zero is not a file.");
}

// Whatever the secret at path is, it is refused at once, or the test opens
// the pipe's other end itself to end the wait.
Secret ReadWithoutWaiting(const std::string& path) {
  auto read = std::async(std::launch::async, [path] { return ReadPrivateSecret(path); });
  // Opening a FIFO for reading blocks until a writer opens it, so the read runs on its own thread
  // with a five-second bound.
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << path << ": still waiting for a writer";
    // A non-blocking open for writing succeeds while a reader waits, releasing it; closing at once
    // leaves the reader at end of file.
    close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
  }
  return read.get();
}

TEST(SecretFile, APipeIsRefusedWithoutWaitingForIt) {
  test::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string why = " is a pipe, not a file: Kestrelon reads a password only from a private "
                          "file (chmod 600), which it can check and read again.";
  EXPECT_EQ(ReadWithoutWaiting(fifo).error, fifo + why);

  // As bash gives <(echo s3cret): /dev/fd/N, a link to the pipe's end.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(write(pipeFds[1], "s3cret\n", 7), 7);
  const std::string substituted = "/dev/fd/" + std::to_string(pipeFds[0]);
  const Secret secret = ReadWithoutWaiting(substituted);
  EXPECT_EQ(secret.error, substituted + why);
  EXPECT_EQ(secret.value, "");
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(SecretFile, SystemdCredentialsComeFromTheirFolder) {
  test::TempDir dir;
  std::ofstream(dir.File("metrics-password")) << "from systemd\n";
  unsetenv("CREDENTIALS_DIRECTORY");
  EXPECT_EQ(ReadCredential("metrics-password").value, "");
  setenv("CREDENTIALS_DIRECTORY", dir.Path().c_str(), 1);
  EXPECT_EQ(ReadCredential("metrics-password").value, "from systemd");
  const Secret none = ReadCredential("smtp-password");
  EXPECT_EQ(none.value, "");
  EXPECT_EQ(none.error, "") << "no such credential is no error";
  unsetenv("CREDENTIALS_DIRECTORY");
}

// What the terminal shows on its other side within a short while.
std::string Shown(int master, int waitMs) {
  std::string shown;
  char buffer[256];
  pollfd p{master, POLLIN, 0};
  // Keeps reading while output arrives within waitMs of the last read; a quiet spell or end of
  // output stops it.
  while (poll(&p, 1, waitMs) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  return shown;
}

TEST(SecretFile, APipedPasswordIsItsFirstLine) {
  // Only the first line counts, with \r\n dropped but trailing blanks kept. A line with no end
  // still counts, while an empty line or no input is an error.
  const std::vector<std::pair<std::string, Secret>> cases = {
      {"s3cret\nsecond\n", {"s3cret", ""}},
      {"with blanks \r\n", {"with blanks ", ""}},
      {"no line end", {"no line end", ""}},
      {"\n", {"", "No password was given."}},
      {"", {"", "No password was given."}},
  };
  for (const auto& [input, expected] : cases) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    ASSERT_EQ(write(pipeFds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(pipeFds[1]);
    const Secret secret = ReadTypedSecret(pipeFds[0], "Password: ");
    close(pipeFds[0]);
    EXPECT_EQ(secret.value, expected.value) << input;
    EXPECT_EQ(secret.error, expected.error) << input;
  }
}

// Typed on a terminal: the prompt shows, the password does not, and the
// terminal echoes again afterwards.
TEST(SecretFile, ATypedPasswordIsNotEchoed) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  Secret secret;
  std::thread reader([&] { secret = ReadTypedSecret(terminal, "Password for smtp://me@mail:587: "); });
  std::string shown;
  // Polls the master side in 50 ms turns, at most 100 of them, until the output ends in ": ". Only
  // the last two characters are searched, so the earlier colons of the prompt do not stop the loop
  // early.
  for (int i = 0; i < 100 && shown.find(": ", shown.size() > 2 ? shown.size() - 2 : 0) == std::string::npos; ++i)
    shown += Shown(master, 50);
  EXPECT_EQ(shown, "Password for smtp://me@mail:587: ");
  ASSERT_EQ(write(master, "s3cret\n", 7), 7);
  reader.join();
  EXPECT_EQ(secret.value, "s3cret");
  const std::string echoed = Shown(master, 100);
  // With echo off during the read, nothing of the password comes back to the master side.
  EXPECT_EQ(echoed.find("s3cret"), std::string::npos) << echoed;
  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo is back on";
  close(terminal);
  close(master);
}

}  // namespace
}  // namespace kestrelon
